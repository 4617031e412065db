#include "cli/config_io.hpp"

#include <fstream>
#include <sstream>

#include "cli/records_output.hpp"

#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/rules/device_facts.hpp"

namespace qelva::cli {

using nlohmann::json;

rules::Lang lang_of(const Invocation& inv) { return inv.lang == "de" ? rules::Lang::de : rules::Lang::en; }

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::expected<std::string, std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::unexpected("cannot read " + path);
    return text.str();
}

std::expected<json, std::string> read_json(const std::string& path) {
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    return api::parse_json_text(path, *text);
}

std::expected<Configuration, std::string> read_configuration(const std::string& path) {
    auto doc = read_json(path);
    if (!doc) return std::unexpected(doc.error());
    auto parameters = rules::parameters(*doc);
    if (!parameters) return std::unexpected(path + ": " + parameters.error());
    return Configuration{std::move(*doc), std::move(*parameters)};
}

std::expected<json, Stop> run_flow(DeviceLine& line, api::Flow& flow, const host::BackupTarget& backup,
                                   std::ostream& err) {
    auto outcome = line.run(flow, backup);
    if (!outcome) return std::unexpected(Stop{outcome.error(), {{"code", "driver"}}});
    if (!*outcome) {
        const Failure failure = failure_of(outcome->error());
        print_failure(err, failure);
        json error{{"code", failure.code}, {"message", failure.message}};
        if (failure.state) error["state"] = *failure.state;
        return std::unexpected(Stop{exit_flow, std::move(error)});
    }
    return **outcome;
}

std::expected<json, Stop> read_device(DeviceLine& line, std::ostream& err) {
    auto flow = api::read(std::nullopt, false);
    if (!flow) return std::unexpected(Stop{exit_input, {{"code", "usage"}, {"message", flow.error()}}});
    return run_flow(line, *flow, host::BackupTarget{}, err);
}

}  // namespace qelva::cli

namespace qelva::cli {

std::optional<Stop> damaged_device(const json& document, std::ostream& err) {
    const auto damaged = rules::device_facts(document).damaged;
    if (damaged.empty()) return std::nullopt;
    const Failure failure{"corruptBlock",
                          "structure CRC of block '" + damaged.front() +
                              "' as read is wrong: the stored configuration is damaged; write a backup back with "
                              "qelva restore",
                          std::nullopt};
    print_failure(err, failure);
    return Stop{exit_flow, {{"code", failure.code}, {"message", failure.message}}};
}

}  // namespace qelva::cli
