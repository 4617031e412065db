/*
 * Registers update_check, update_install and open_download_page on the command table; each
 * captures a copy of the settings and one shared, immutable environment. Every call builds its own
 * Updater, so update_install checks the manifest again instead of trusting an earlier
 * update_check. Installing runs in a fixed order: refuse portable copies, check, create the
 * platform's installer file, download and verify into it, start it, then call end_program. The
 * short overload supplies the running system's platform and ends with std::quick_exit(0).
 */
#include "host/update/update_commands.hpp"

#include <cstdlib>

#include "host/update/updater.hpp"

namespace qelva::host {

void add_update_commands(CommandTable& table, const UpdateSettings& settings) {
    add_update_commands(table, settings, {make_system_platform(), [] { std::quick_exit(0); }});
}

namespace {

// A copy that cannot install: one its installer did not mark, and every copy
// of a build without a key, which could accept no installer (its banner
// offers the download page, not a button that can only fail).
bool portable(const UpdateSettings& settings, const UpdateEnvironment& env) {
    // A copy counts as portable when the build has no key or when the platform reports it as
    // portable; either way update_install refuses before touching the network.
    return settings.public_key.empty() || env.platform->is_portable();
}

}  // namespace

void add_update_commands(CommandTable& table, const UpdateSettings& settings, UpdateEnvironment environment) {
    // One const environment is shared by all three lambdas, and stays alive for as long as any of
    // them does.
    auto env = std::make_shared<const UpdateEnvironment>(std::move(environment));

    table.add("update_check", [settings, env](const nlohmann::json&) -> CommandResult {
        auto update = Updater(settings).check();
        if (!update) return std::unexpected(update.error());
        // A JSON null tells the caller that nothing newer is offered; an error from the check is
        // passed up unchanged.
        if (!*update) return nullptr;
        return nlohmann::json{{"version", (*update)->version}, {"portable", portable(settings, *env)}};
    });

    table.add("update_install", [settings, env](const nlohmann::json&) -> CommandResult {
        if (portable(settings, *env))
            return std::unexpected(std::string("portable copy: download the new version from the download page"));
        Updater updater(settings);
        auto update = updater.check();
        if (!update) return std::unexpected(update.error());
        if (!*update) return std::unexpected(std::string("no newer version"));
        auto installer = env->platform->create_installer_file();
        if (!installer) return std::unexpected(installer.error());
        // The installer file is only written here; nothing is started unless verification returned
        // success.
        if (auto verified = updater.download_verified(**update, *installer); !verified)
            return std::unexpected(verified.error());
        if (auto started = env->platform->start_installer(*installer, settings.install_mode); !started)
            return std::unexpected(started.error());
        // end_program is expected not to return into a running program; null is returned only in
        // case it does.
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
