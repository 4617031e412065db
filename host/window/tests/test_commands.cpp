/*
 * Fills StartOptions for the test build. add_commands registers three commands, while save_picker
 * is replaced only when QELVA_TEST_SAVE_DIR is set and otherwise keeps its earlier value.
 */
#include "host/window/tests/test_commands.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qelva::host::test {

void prepare(StartOptions& options) {
    options.add_commands = [](CommandTable& table) {
        table.add("test_echo", [](const nlohmann::json& args) -> CommandResult { return args; });
        table.add("test_fail", [](const nlohmann::json& args) -> CommandResult {
            return std::unexpected(args.value("message", std::string("test failure")));
        });
        table.add("test_sleep", [](const nlohmann::json& args) -> CommandResult {
            // at throws when "ms" is absent, and get throws when it is not a number.
            auto ms = args.at("ms").get<std::uint32_t>();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return ms;
        });
    };
    if (const char* dir = std::getenv("QELVA_TEST_SAVE_DIR")) {
        std::filesystem::path folder = dir;
        options.save_picker = [folder](const SaveRequest& request, std::function<void(SaveChoice)> done) {
            // Answers at once, before returning: an empty optional for names starting with
            // "cancel", otherwise the folder captured when prepare ran.
            if (request.suggested_name.starts_with("cancel")) done(std::optional<std::filesystem::path>{});
            else done(std::optional<std::filesystem::path>(folder / request.suggested_name));
        };
    }
}

}  // namespace qelva::host::test
