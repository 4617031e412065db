/*
 * Turns the command-line arguments into AppSettings and creates the folders they name.
 * parse_settings reads the arguments once, in order. A later --datadir replaces an earlier one,
 * and the first unknown argument stops parsing with an error. Folders are resolved only after the
 * loop, so even --help fails when there is neither a per-user data folder nor --datadir.
 * prepare_folders creates the two folders parse_settings chose.
 */
#include "host/window/app_settings.hpp"

#include <system_error>

namespace qelva::host {

std::expected<AppSettings, std::string> parse_settings(const std::vector<std::string>& args,
                                                       const std::filesystem::path& user_data_dir,
                                                       const std::filesystem::path& user_cache_dir) {
    AppSettings s;
    std::filesystem::path data_dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--automation") {
            s.automation = true;
        } else if (a == "--simulators") {
            s.simulators = true;
        } else if (a == "--datadir" || a.starts_with("--datadir=")) {
            std::string value;
            if (a == "--datadir") {
                // "--datadir" as the last argument has no value. The ++i below consumes the next
                // argument, so a value starting with "--" is taken as the folder, not as an
                // option.
                if (i + 1 >= args.size()) return std::unexpected(std::string("--datadir needs a folder"));
                value = args[++i];
            } else {
                value = a.substr(std::string_view("--datadir=").size());
            }
            // Both "--datadir=" and "--datadir" followed by an empty argument fail here.
            if (value.empty()) return std::unexpected(std::string("--datadir needs a folder"));
            data_dir = value;
        } else if (a == "--help" || a == "-h") {
            s.show_help = true;
        } else if (a == "--version") {
            s.show_version = true;
        } else {
            return std::unexpected("unknown argument '" + a + "'");
        }
    }
    if (data_dir.empty()) {
        if (user_data_dir.empty()) return std::unexpected(std::string("no per-user data folder is known"));
        s.data_dir = user_data_dir / AppIdentity::identifier;
        // Without a per-user cache folder, the cache goes inside the data folder as
        // ".../org.qelvatools.desktop/cache".
        s.cache_dir = user_cache_dir.empty() ? s.data_dir / "cache" : user_cache_dir / AppIdentity::identifier;
    } else {
        // An explicit folder holds everything, so a test run leaves nothing behind.
        s.data_dir = std::filesystem::absolute(data_dir);
        s.cache_dir = s.data_dir / "cache";
    }
    return s;
}

std::expected<void, std::string> prepare_folders(const AppSettings& settings) {
    // The data folder is created first, and a failure there returns before the cache folder is
    // tried. A folder that already exists is not an error.
    for (const auto& dir : {settings.data_dir, settings.cache_dir}) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return std::unexpected("cannot create folder '" + dir.string() + "': " + ec.message());
    }
    return {};
}

std::string usage_text() {
    return std::string(AppIdentity::product_name) + " " + std::string(AppIdentity::version) +
           "\n\nusage: qelva-desktop [--datadir DIR] [--simulators] [--automation]\n\n"
           "  --datadir DIR  keep the program's data (language, remembered port) in DIR\n"
           "  --simulators   offer the simulated devices of `qelva sim` beside the serial ports\n"
           "  --automation   allow a WebDriver session to control the window\n";
}

}  // namespace qelva::host
