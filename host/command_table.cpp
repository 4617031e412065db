/*
 * Commands live in an ordered map with a transparent comparator, so a lookup by string_view needs
 * no temporary string.
 */
#include "host/command_table.hpp"

namespace qelva::host {

void CommandTable::add(std::string name, Command command) {
    // A repeated name replaces the earlier command instead of failing.
    commands_.insert_or_assign(std::move(name), std::move(command));
}

bool CommandTable::contains(std::string_view name) const {
    return commands_.find(name) != commands_.end();
}

CommandResult CommandTable::run(std::string_view name, const nlohmann::json& args) const {
    auto found = commands_.find(name);
    // The name is checked first, so an unknown name with non-object arguments reports the unknown
    // name.
    if (found == commands_.end()) return std::unexpected("unknown command '" + std::string(name) + "'");
    if (!args.is_object()) return std::unexpected(std::string("arguments must be an object"));
    return found->second(args);
}

}  // namespace qelva::host
