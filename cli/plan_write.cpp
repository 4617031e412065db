#include "cli/plan_write.hpp"

#include <ctime>

#include "cli/write_output.hpp"
#include "engine/api/engine.hpp"

namespace qelva::cli {

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return api::prepareWrite(device, block, sets_json(sets), tool_name, static_cast<std::uint8_t>(local.tm_mday),
                             static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint16_t>(local.tm_year + 1900));
}

}  // namespace qelva::cli
