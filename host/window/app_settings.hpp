#pragma once
// The program's fixed identity and window, and the few choices made on the
// command line. Everything else about the program is fixed when it is built.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qelva_build_id.hpp"
#include "qelva_version.hpp"

namespace qelva::host {

struct AppIdentity {
    static constexpr std::string_view product_name = "QELVA Konfiguration";
    static constexpr std::string_view version = qelva::build::version;
    static constexpr std::string_view build = qelva::build::build_id;
    static constexpr std::string_view identifier = "org.qelvatools.desktop";
};

struct WindowSettings {
    static constexpr std::string_view label = "main";
    static constexpr std::string_view title = "QELVA Konfiguration";
    static constexpr std::string_view content = "index.html";
    static constexpr int width = 1200;
    static constexpr int height = 860;
};

// The page's origin: a scheme of our own, served from memory.
inline constexpr std::string_view content_scheme = "qelva";
inline constexpr std::string_view content_host = "app";

struct AppSettings {
    // Local storage (the language and the remembered port) and the web
    // view's other data live here; kept across runs.
    std::filesystem::path data_dir;
    std::filesystem::path cache_dir;
    // Let a WebDriver session control the window (end-to-end tests).
    bool automation = false;
    // Offer the simulated devices registered as virtual adapters (`qelva
    // sim`) beside the real ports: for tests and for trying the program
    // without hardware. Without it no simulator is listed or opened.
    bool simulators = false;
    bool show_help = false;
    bool show_version = false;
};

// Reads the command line (without the program name):
//   --datadir DIR   keep local storage in DIR instead of the per-user folder
//   --automation    allow WebDriver to control the window
//   --simulators    offer the simulated devices of `qelva sim` as ports
//   --help, --version
// The per-user folder is `user_data_dir`/org.qelvatools.desktop, its cache
// beside it in `user_cache_dir`. Fails with a message naming the bad
// argument.
std::expected<AppSettings, std::string> parse_settings(const std::vector<std::string>& args,
                                                       const std::filesystem::path& user_data_dir,
                                                       const std::filesystem::path& user_cache_dir);

// Creates the data and cache folders; fails with the system's text.
std::expected<void, std::string> prepare_folders(const AppSettings& settings);

std::string usage_text();

}  // namespace qelva::host
