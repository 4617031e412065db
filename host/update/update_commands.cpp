#include "host/update/update_commands.hpp"

#include <cstdlib>

#include "host/update/updater.hpp"

namespace qelva::host {

void add_update_commands(CommandTable& table, const UpdateSettings& settings) {
    add_update_commands(table, settings, {make_system_platform(), [] { std::quick_exit(0); }});
}

void add_update_commands(CommandTable& table, const UpdateSettings& settings, UpdateEnvironment environment) {
    auto env = std::make_shared<const UpdateEnvironment>(std::move(environment));

    table.add("update_check", [settings, env](const nlohmann::json&) -> CommandResult {
        auto update = Updater(settings).check();
        if (!update) return std::unexpected(update.error());
        if (!*update) return nullptr;
        return nlohmann::json{{"version", (*update)->version}, {"portable", env->platform->is_portable()}};
    });

    table.add("update_install", [settings, env](const nlohmann::json&) -> CommandResult {
        if (env->platform->is_portable())
            return std::unexpected(std::string("portable copy: download the new version from the download page"));
        Updater updater(settings);
        auto update = updater.check();
        if (!update) return std::unexpected(update.error());
        if (!*update) return std::unexpected(std::string("no newer version"));
        auto installer = updater.download_verified(**update);
        if (!installer) return std::unexpected(installer.error());
        if (auto started = env->platform->start_installer(*installer, settings.install_mode); !started)
            return std::unexpected(started.error());
        env->end_program();
        return nullptr;
    });

    table.add("open_download_page", [settings, env](const nlohmann::json&) -> CommandResult {
        if (auto opened = env->platform->open_page(settings.download_page); !opened)
            return std::unexpected(opened.error());
        return nullptr;
    });
}

}  // namespace qelva::host
