#pragma once
// The three update commands of the host's command table.
//
//   update_check        null, or {"portable": bool, "version": text} when the
//                       download site offers a newer release; a build
//                       without a public key counts every copy as portable
//   update_install      checks again, streams the installer into a private
//                       file, verifies its signature and its signed comment
//                       (updater.hpp), starts it and ends the program; fails with
//                       "portable copy: download the new version from the
//                       download page" or "no newer version" before any
//                       download, else with the updater's error text
//   open_download_page  opens the download page in the user's browser
//
// Nothing is kept between commands: each builds its own updater from the
// settings. Nothing downloaded is ever started unless its signature verified.
#include <functional>
#include <memory>

#include "host/command_table.hpp"
#include "host/update/platform.hpp"
#include "host/update/update_settings.hpp"

namespace qelva::host {

struct UpdateEnvironment {
    std::shared_ptr<const UpdatePlatform> platform;
    // Called right after the installer started, so that it can replace the
    // program's files; the window passes one that closes it. Must not return
    // into a program that keeps running as if nothing happened.
    std::function<void()> end_program;
};

// The running system's platform; the program ends with std::quick_exit(0).
void add_update_commands(CommandTable& table, const UpdateSettings& settings);
void add_update_commands(CommandTable& table, const UpdateSettings& settings, UpdateEnvironment environment);

}  // namespace qelva::host
