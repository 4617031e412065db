#include "cli/plan_write.hpp"

#include <ctime>

#include "cli/write_output.hpp"
#include "engine/api/engine.hpp"

namespace qelva::cli {

namespace {

std::tm local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::uint8_t day_of(const std::tm& date) { return static_cast<std::uint8_t>(date.tm_mday); }
std::uint8_t month_of(const std::tm& date) { return static_cast<std::uint8_t>(date.tm_mon + 1); }
std::uint16_t year_of(const std::tm& date) { return static_cast<std::uint16_t>(date.tm_year + 1900); }

}  // namespace

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets) {
    const std::tm today = local_today();
    return api::prepareWrite(device, block, sets_json(sets), tool_name, day_of(today), month_of(today), year_of(today));
}

std::expected<api::Flow, std::string> plan_restore(std::string_view device, std::string_view file,
                                                   std::optional<std::string_view> block,
                                                   std::span<const std::uint8_t> bytes) {
    const std::tm today = local_today();
    return api::prepareRestore(device, file, block, bytes, tool_name, day_of(today), month_of(today), year_of(today));
}

}  // namespace qelva::cli
