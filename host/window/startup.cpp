/*
 * Parses the arguments, prepares the folders and unpacks the embedded files on a thread with an 8
 * MiB stack, then either answers a help or version request or builds the command table and runs
 * the desktop. Every failure is printed to stderr and ends with startup_failure_exit_code.
 */
#include "host/window/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/window/app_settings.hpp"
#include "host/window/content_table.hpp"
#include "host/window/desktop.hpp"

namespace qelva::host {
namespace {

// Shared with the build thread, which alone writes it until it is joined. A non-empty error means
// failure, and settings without content means a help or version request.
struct Built {
    std::vector<std::string> args;
    std::span<const EmbeddedFile> files;
    std::optional<AppSettings> settings;
    std::optional<ContentTable> content;
    std::string error;
};

void build(Built& b) {
    const auto folders = user_folders();
    auto settings = parse_settings(b.args, folders.data, folders.cache);
    if (!settings) {
        b.error = settings.error() + "\n\n" + usage_text();
        return;
    }
    // Help and version need neither folders nor content, so they return before either is touched.
    if (settings->show_help || settings->show_version) {
        b.settings = std::move(*settings);
        return;
    }
    if (auto ready = prepare_folders(*settings); !ready) {
        b.error = ready.error();
        return;
    }
    auto content = ContentTable::unpack(b.files);
    if (!content) {
        b.error = content.error();
        return;
    }
    b.settings = std::move(*settings);
    b.content = std::move(*content);
}

void* build_thread(void* p) {
    auto& b = *static_cast<Built*>(p);
    // An exception must not leave the thread function, where it would end the program, so its text
    // becomes the start-up error.
    try {
        build(b);
    } catch (const std::exception& e) {
        b.error = e.what();
    }
    return nullptr;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return startup_failure_exit_code;
}

}  // namespace

int start_desktop(int argc, char** argv, const StartOptions& options) {
    Built built;
    // Drops argv[0], the program name; with argc 0 the range is empty.
    built.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    built.files = options.files;

    pthread_attr_t attr;
    pthread_t thread;
    // 8u << 20 is 8 × 1,048,576 = 8,388,608 bytes.
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
        pthread_create(&thread, &attr, build_thread, &built) != 0)
        return fail("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attr);
    // built lives on this stack, so the thread is joined before built is read or destroyed.
    pthread_join(thread, nullptr);

    if (!built.error.empty()) return fail("qelva-desktop: " + built.error);
    if (built.settings->show_help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (built.settings->show_version) {
        std::printf("%s %s (build %s)\n", std::string(AppIdentity::product_name).c_str(),
                    std::string(AppIdentity::version).c_str(), std::string(AppIdentity::build).c_str());
        return 0;
    }

    auto commands = std::make_shared<CommandTable>(make_command_table(*built.settings));
    if (options.add_commands) options.add_commands(*commands);

    DesktopParts parts;
    // Past the help and version returns, an empty error means build set both settings and content.
    // parts points into built, which outlives run_desktop.
    parts.settings = &*built.settings;
    parts.content = &*built.content;
    parts.commands = std::move(commands);
    parts.save_picker = options.save_picker;
    if (auto ran = run_desktop(parts); !ran) return fail("error while running the desktop app: " + ran.error());
    return 0;
}

}  // namespace qelva::host
