// The update commands against a real HTTPS server on 127.0.0.1 with a
// certificate made by openssl, and signatures made by minisign.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/update/tests/test_tools.hpp"
#include "host/update/update_commands.hpp"

namespace qelva::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

// Suite-wide state (certificate, two minisign key pairs and the HTTPS server) is built once in
// static members. Each test gets a fresh case folder with an installed copy, a portable copy and
// its own temporary root.
class UpdateCommands : public ::testing::Test {
protected:
    // A failed ASSERT here only returns from this function, so a missing tool leaves the server
    // unstarted.
    static void SetUpTestSuite() {
        // Not named like the program's own installer folders ("qelva-update-"):
        // a desktop program starting meanwhile clears those from the same
        // temporary folder, and these are not its to clear.
        root_ = new fs::path(test::make_temp_dir("qelva-updater-suite"));
        fs::create_directories(*root_ / "www");
        fs::create_directories(*root_ / "keys");
        fs::create_directories(*root_ / "other");
        ASSERT_TRUE(test::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1", "-keyout", (*root_ / "key.pem").string(), "-out",
                               (*root_ / "cert.pem").string()}));
        // -W makes keys without a password, so later signing runs without a prompt. "other" is a
        // second key used to test a signature from the wrong key.
        for (const char* keys : {"keys", "other"})
            ASSERT_TRUE(test::run({"minisign", "-G", "-W", "-p", (*root_ / keys / "pub").string(), "-s",
                                   (*root_ / keys / "sec").string()}));
        server_ = new test::HttpsServer(*root_ / "www", *root_ / "cert.pem", *root_ / "key.pem");
    }

    // The server is stopped before its folder is removed.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(*root_, ec);
        delete root_;
        root_ = nullptr;
    }

    // Only the installed folder gets the uninstall.sh marker, so platform(false) is an installed
    // copy and platform(true) a portable one.
    void SetUp() override {
        case_ = test::make_temp_dir("qelva-updater-case");
        fs::create_directories(case_ / "installed");
        fs::create_directories(case_ / "portable");
        fs::create_directories(case_ / "tmp");
        write_file(case_ / "installed" / "uninstall.sh", "#!/bin/sh\n");
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(case_, ec);
    }

    fs::path www() const { return *root_ / "www"; }
    // The port is whichever one the server script reported.
    std::string site() const { return "https://127.0.0.1:" + std::to_string(server_->port()); }

    // The running version is 0.1.2. The manifest is fetched beside the download page, so
    // "/explorer" turns into "/latest.json". The key is base64 of the whole public key file, and
    // ca_file makes the self-signed certificate trusted.
    UpdateSettings settings() const {
        UpdateSettings s;
        s.current_version = "0.1.2";
        s.download_page = site() + "/explorer";
        s.public_key = test::to_base64(read_file(*root_ / "keys" / "pub"));
        s.ca_file = (*root_ / "cert.pem").string();
        return s;
    }

    // The executable need not exist: only its folder decides portability. The temporary root is
    // the case's tmp folder, so leftover installer folders can be inspected.
    std::shared_ptr<const UpdatePlatform> platform(bool portable, std::string opener = "xdg-open") {
        LinuxPlatformOptions options;
        options.executable = case_ / (portable ? "portable" : "installed") / "qelva";
        options.opener = std::move(opener);
        options.temp_root = case_ / "tmp";
        return make_linux_platform(std::move(options));
    }

    CommandTable table(bool portable, const UpdateSettings& s, std::string opener = "xdg-open") {
        CommandTable t;
        // The end callback only counts, so a test can tell whether the program was asked to end
        // after an installer started.
        add_update_commands(t, s, {platform(portable, std::move(opener)), [this] { ++ends_; }});
        return t;
    }
    CommandTable table(bool portable) { return table(portable, settings()); }

    // The trusted comment a release of `version` for this platform is signed with.
    static std::string comment_for(const std::string& version, std::string key = std::string(platform_target())) {
        return "qelva-desktop " + version + " " + key;
    }

    // Signs a file in www/ and returns the manifest's form of the signature:
    // the whole signature file in base64.
    std::string sign(const std::string& name, const char* keys = "keys", bool legacy = false,
                     const std::function<void(std::string&)>& edit = {}, const std::string& comment = comment_for("0.2.0")) {
        // The signature file is written to the case folder, not www, so it is never served. For
        // legacy signing, "-l" goes in after "minisign -S". edit changes the signature file's text
        // before it is encoded.
        fs::path sig = case_ / (name + ".minisig");
        std::vector<std::string> argv{"minisign", "-S", "-s", (*root_ / keys / "sec").string(), "-m",
                                      (www() / name).string(), "-x", sig.string(), "-t", comment};
        if (legacy) argv.insert(argv.begin() + 2, "-l");
        EXPECT_TRUE(test::run(argv));
        std::string text = read_file(sig);
        if (edit) edit(text);
        return test::to_base64(text);
    }

    // An installer that records its own path and its arguments, one a line.
    std::string write_installer(const std::string& name) {
        // The record is written to a .part file and renamed, so wait_for_file never sees half of
        // it. $0 records the path the installer ran from.
        fs::path record = case_ / (name + ".args");
        write_file(www() / name, "#!/bin/sh\n{ printf '%s\\n' \"$0\"; printf '%s\\n' \"$@\"; } > '" +
                                     record.string() + ".part' && mv '" + record.string() + ".part' '" +
                                     record.string() + "'\n");
        return site() + "/" + name;
    }

    void serve_manifest(const json& manifest) { write_file(www() / "latest.json", manifest.dump()); }

    // One entry for this build's platform key, with fixed notes and a valid publication date.
    json release(const std::string& version, const std::string& url, const std::string& signature) {
        return {{"version", version},
                {"notes", "new"},
                {"pub_date", "2026-03-01T08:00:00Z"},
                {"platforms", {{std::string(platform_target()), {{"url", url}, {"signature", signature}}}}}};
    }

    bool temp_root_is_empty() const { return fs::is_empty(case_ / "tmp"); }

    static fs::path* root_;
    static test::HttpsServer* server_;
    fs::path case_;
    std::atomic<int> ends_{0};
};

fs::path* UpdateCommands::root_ = nullptr;
test::HttpsServer* UpdateCommands::server_ = nullptr;

// A null result means no update. A build suffix ("+rebuild.1") and a prerelease of the same
// version ("0.1.2-rc.1") do not count as newer. 0.1.10 beats 0.1.3 because the parts are compared
// as numbers, not text.
TEST_F(UpdateCommands, CheckReportsOnlyAHigherVersion) {
    std::string url = write_installer("setup.sh");
    std::string signature = sign("setup.sh");
    struct Case {
        const char* version;
        json expected;
    };
    for (const auto& [version, expected] : std::initializer_list<Case>{
             {"0.1.2", nullptr},
             {"0.1.2+rebuild.1", nullptr},
             {"0.1.1", nullptr},
             {"0.1.2-rc.1", nullptr},
             {"0.1.3", {{"portable", false}, {"version", "0.1.3"}}},
             {"0.1.10", {{"portable", false}, {"version", "0.1.10"}}},
             {"1.0.0-rc.1", {{"portable", false}, {"version", "1.0.0-rc.1"}}},
         }) {
        SCOPED_TRACE(version);
        serve_manifest(release(version, url, signature));
        auto result = table(false).run("update_check", json::object());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, expected);
    }
}

// The top-level form puts url and signature beside version with no platforms map.
TEST_F(UpdateCommands, CheckMarksAPortableCopyAndAcceptsTheTopLevelForm) {
    std::string url = write_installer("setup.sh");
    serve_manifest({{"version", "0.2.0"}, {"url", url}, {"signature", sign("setup.sh")}});
    auto result = table(true).run("update_check", json::object());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (json{{"portable", true}, {"version", "0.2.0"}}));
}

// The "bad publication date" case uses the running version 0.1.2 and still fails, so the date is
// checked while parsing, before any version comparison.
TEST_F(UpdateCommands, CheckFailsOnABrokenManifestOrSite) {
    std::string url = write_installer("setup.sh");
    std::string signature = sign("setup.sh");
    std::string target(platform_target());
    struct Case {
        const char* name;
        json manifest;
        std::function<void(UpdateSettings&)> configure;
        std::string error;  // the whole text, or its start when it ends in "..."
    };
    std::vector<Case> cases{
        {"entry without signature",
         {{"version", "0.2.0"}, {"platforms", {{target, {{"url", url}}}}}},
         {},
         "invalid release manifest: missing platforms." + target + ".signature"},
        {"top level without signature",
         {{"version", "0.2.0"}, {"url", url}},
         {},
         "invalid release manifest: missing signature"},
        {"no entry for this platform",
         {{"version", "0.2.0"}, {"platforms", {{"other-os", {{"url", url}, {"signature", signature}}}}}},
         {},
         "the release has no installer for " + target},
        {"bad publication date",
         {{"version", "0.1.2"}, {"pub_date", "2026-02-30T00:00:00Z"}, {"url", url}, {"signature", signature}},
         {},
         "invalid release manifest: pub_date '2026-02-30T00:00:00Z' is not a date and time"},
        {"no manifest on the site",
         release("0.2.0", url, signature),
         [&](UpdateSettings& s) { s.download_page = site() + "/missing/explorer"; },
         "could not fetch " + site() + "/missing/latest.json: the server answered 404"},
        {"plain http",
         release("0.2.0", url, signature),
         [&](UpdateSettings& s) { s.download_page = "http://127.0.0.1:" + std::to_string(server_->port()) + "/explorer"; },
         "could not fetch http://127.0.0.1:" + std::to_string(server_->port()) + "/latest.json: not an https address"},
        {"certificate not trusted",
         release("0.2.0", url, signature),
         [&](UpdateSettings& s) { s.ca_file.clear(); },
         "could not fetch " + site() + "/latest.json: ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_manifest(c.manifest);
        UpdateSettings s = settings();
        if (c.configure) c.configure(s);
        auto result = table(false, s).run("update_check", json::object());
        ASSERT_FALSE(result) << result->dump();
        if (c.error.ends_with("..."))
            EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 3))) << result.error();
        else
            EXPECT_EQ(result.error(), c.error);
    }
}

TEST_F(UpdateCommands, InstallOnAPortableCopyFailsBeforeAskingTheSite) {
    UpdateSettings s = settings();
    // If the site were asked, this would be a fetch error; the portable message shows the command
    // fails before any request.
    s.download_page = "https://127.0.0.1:1/explorer";  // nothing listens there
    auto result = table(true, s).run("update_install", json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "portable copy: download the new version from the download page");
    EXPECT_EQ(ends_, 0);
}

// The install command compares versions again itself: a release back at 0.1.2 fails without
// creating a folder in tmp.
TEST_F(UpdateCommands, InstallFailsWhenTheReleaseWentBackToTheRunningVersion) {
    std::string url = write_installer("setup.sh");
    serve_manifest(release("0.1.2", url, sign("setup.sh")));
    auto result = table(false).run("update_install", json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no newer version");
    EXPECT_TRUE(temp_root_is_empty());
    EXPECT_EQ(ends_, 0);
}

TEST_F(UpdateCommands, VerifiedInstallerStartsInPassiveModeAndTheProgramEnds) {
    // Both forms are covered: the prehashed one hashes pieces as they arrive, and the legacy one
    // needs the whole file at finish.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
        std::string name = legacy ? "setup-legacy.sh" : "setup.sh";
        std::string url = write_installer(name);
        serve_manifest(release("0.2.0", url, sign(name, "keys", legacy)));
        int ends_before = ends_;
        auto result = table(false).run("update_install", json::object());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, nullptr);
        EXPECT_EQ(ends_, ends_before + 1);

        fs::path record = case_ / (name + ".args");
        ASSERT_TRUE(test::wait_for_file(record, 10));
        std::string args = read_file(record);
        auto first_line = args.substr(0, args.find('\n'));
        // The remainder starts with the newline after the path, so the arguments read "--passive"
        // then "--relaunch".
        EXPECT_EQ(args.substr(first_line.size()), "\n--passive\n--relaunch\n");

        // It ran from a private folder in the temporary root, not from the site.
        fs::path installer(first_line);
        // Its parent is the private folder and that folder's parent is tmp. The folder mode is
        // owner-only (0700), and the content matches the served file byte for byte.
        EXPECT_EQ(installer.parent_path().parent_path(), case_ / "tmp");
        struct stat info {};
        ASSERT_EQ(stat(installer.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(read_file(installer), read_file(www() / name));
    }
}

TEST_F(UpdateCommands, InstallerWithoutAValidSignatureStartsNothing) {
    struct Case {
        const char* name;
        std::function<std::string()> signature;  // signs www/setup.sh in its own way
        bool tamper_installer;
        const char* error;
    };
    // Skips index line ends to reach a line and replaces it up to its own line end. Index 2 is the
    // trusted-comment line, after the untrusted comment (0) and the signature (1).
    auto replace_line = [](int index, std::string line) {
        return [index, line](std::string& text) {
            std::size_t start = 0;
            for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
            text.replace(start, text.find('\n', start) - start, line);
        };
    };
    std::vector<Case> cases{
        {"installer changed after signing", [&] { return sign("setup.sh"); }, true,
         "the signature does not match the installer"},
        {"trusted comment changed", [&] { return sign("setup.sh", "keys", false, replace_line(2, "trusted comment: " + comment_for("9.9.9"))); },
         false, "the trusted comment of the signature does not verify"},
        {"signed with another key", [&] { return sign("setup.sh", "other"); }, false,
         "the signature was made with another key"},
        {"prehashed signature relabelled as legacy",
         [&] {
             return sign("setup.sh", "keys", false, [](std::string& text) {
                 // The second base64 digit of the signature line carries the
                 // high half of the algorithm's second byte: "U" for "D", "W" for "d".
                 auto at = text.find('\n') + 2;
                 ASSERT_EQ(text.substr(at - 1, 2), "RU");
                 text[at] = 'W';
             });
         },
         false, "the signature does not match the installer"},
        {"not a signature", [] { return test::to_base64("hello"); }, false,
         "the signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The installer is written again for each case because the first case appends to it after
        // signing.
        std::string url = write_installer("setup.sh");
        std::string signature = c.signature();
        if (c.tamper_installer) write_file(www() / "setup.sh", read_file(www() / "setup.sh") + "echo extra\n");
        serve_manifest(release("0.2.0", url, signature));
        auto result = table(false).run("update_install", json::object());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(temp_root_is_empty());
        EXPECT_FALSE(fs::exists(case_ / "setup.sh.args"));
        EXPECT_EQ(ends_, 0);
    }
}

// The signed comment binds the installer to one release of one platform: a
// correctly signed older installer behind a newer manifest, or another
// platform's, starts nothing.
TEST_F(UpdateCommands, AnInstallerSignedForAnotherReleaseStartsNothing) {
    const std::string target(platform_target());
    const struct {
        const char* name;
        std::string comment;
    } cases[] = {
        {"an older release", comment_for("0.1.0")},
        {"the running release", comment_for("0.1.2")},
        {"another platform", comment_for("9.9.9", "windows-x86_64")},
        {"another kind", comment_for("9.9.9", target + "-deb")},
        {"a comment of another form", "qelva 9.9.9"},
        {"one blank more", comment_for("9.9.9") + " "},
    };
    std::string url = write_installer("setup.sh");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_manifest(release("9.9.9", url, sign("setup.sh", "keys", false, {}, c.comment)));
        auto result = table(false).run("update_install", json::object());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "the installer is signed for '" + c.comment + "', not for '" + comment_for("9.9.9") + "'");
        EXPECT_TRUE(temp_root_is_empty());
        EXPECT_FALSE(fs::exists(case_ / "setup.sh.args"));
        EXPECT_EQ(ends_, 0);
    }
}

// Builds name no installer kind unless configured; a release that names the
// kind of each installer still serves them.
TEST_F(UpdateCommands, AManifestWithOnlyKindSuffixedKeysIsUsed) {
    // Only kind-suffixed keys exist for this platform. The signed comment names that key, so the
    // expected comment follows the selected entry's key. The Windows entry is never selected, and
    // its signature is never read.
    const std::string key = std::string(platform_target()) + "-run";
    std::string url = write_installer("setup.sh");
    serve_manifest({{"version", "0.2.0"},
                    {"platforms",
                     {{key, {{"url", url}, {"signature", sign("setup.sh", "keys", false, {}, comment_for("0.2.0", key))}}},
                      {"windows-x86_64-nsis", {{"url", url + ".exe"}, {"signature", "c2ln"}}}}}});
    auto checked = table(false).run("update_check", json::object());
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, (json{{"portable", false}, {"version", "0.2.0"}}));
    auto installed = table(false).run("update_install", json::object());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(test::wait_for_file(case_ / "setup.sh.args", 10));
    EXPECT_EQ(ends_, 1);
}

// A build without a key could accept no installer: every copy of it is
// treated as portable, so its banner offers the download page.
TEST_F(UpdateCommands, ABuildWithoutAPublicKeyOffersTheDownloadPage) {
    std::string url = write_installer("setup.sh");
    serve_manifest(release("0.2.0", url, sign("setup.sh")));
    UpdateSettings s = settings();
    s.public_key.clear();
    auto checked = table(false, s).run("update_check", json::object());
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, (json{{"portable", true}, {"version", "0.2.0"}}));
    auto result = table(false, s).run("update_install", json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "portable copy: download the new version from the download page");
    EXPECT_TRUE(temp_root_is_empty());
    EXPECT_EQ(ends_, 0);
}

// A server that keeps the download alive without ever finishing it is given
// up on after the overall limit, however steadily it trickles.
TEST_F(UpdateCommands, ADownloadThatNeverEndsHitsTheOverallTimeLimit) {
    // The URL points under /slow/, while write_installer still puts setup.sh in www so that sign
    // has a file to sign. The two-second limit must end the download well inside the 20-second
    // bound.
    const std::string url = site() + "/slow/setup.sh";
    write_installer("setup.sh");
    serve_manifest(release("0.2.0", url, sign("setup.sh")));
    UpdateSettings s = settings();
    s.installer_time_limit = std::chrono::seconds(2);
    const auto started = std::chrono::steady_clock::now();
    auto result = table(false, s).run("update_install", json::object());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("could not fetch " + url + ": Operation timed out")) << result.error();
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(temp_root_is_empty());
    EXPECT_EQ(ends_, 0);
}

// The private folder an installer ran from stays while it runs and goes at
// the program's next start; a folder a running copy downloads into, and
// anything not its own, stays.
TEST_F(UpdateCommands, TheFolderOfAnEarlierInstallGoesAtTheNextStart) {
    std::string url = write_installer("setup.sh");
    serve_manifest(release("0.2.0", url, sign("setup.sh")));
    ASSERT_TRUE(table(false).run("update_install", json::object()));
    ASSERT_TRUE(test::wait_for_file(case_ / "setup.sh.args", 10));
    ASSERT_FALSE(temp_root_is_empty()) << "the installer's folder stays while it runs";

    // A download in progress lives in a folder of its own under tmp, and it must survive the
    // cleanup.
    auto downloading = InstallerFile::create(case_ / "tmp");
    ASSERT_TRUE(downloading) << downloading.error();
    fs::create_directory(case_ / "tmp" / "qelva-update-shared");
    // Group and others may read this folder; the test expects cleanup to keep it despite the
    // program's name prefix.
    fs::permissions(case_ / "tmp" / "qelva-update-shared", fs::perms::owner_all | fs::perms::group_read |
                                                             fs::perms::group_exec | fs::perms::others_read |
                                                             fs::perms::others_exec);
    // Copies the shared folder's attributes, then narrows them to the owner. It stays because its
    // name is not one of the program's.
    fs::create_directory(case_ / "tmp" / "other-folder", case_ / "tmp" / "qelva-update-shared");
    fs::permissions(case_ / "tmp" / "other-folder", fs::perms::owner_all);

    platform(false)->remove_earlier_installers();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(case_ / "tmp")) left.push_back(entry.path().filename().string());
    std::vector<std::string> kept{"other-folder", downloading->path().parent_path().filename().string(),
                                  "qelva-update-shared"};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    // Of everything in tmp, only the earlier installer's folder is expected to be gone.
    EXPECT_EQ(left, kept);
}

TEST_F(UpdateCommands, OpenDownloadPageGivesTheAddressAsTheOnlyArgument) {
    fs::path record = case_ / "opener.args";
    fs::path opener = case_ / "opener";
    // The opener records its argument count and then each argument, one per line, through a .part
    // file and a rename.
    write_file(opener, "#!/bin/sh\n{ echo $#; printf '%s\\n' \"$@\"; } > '" + record.string() + ".part' && mv '" +
                           record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    UpdateSettings s = settings();
    // The "&" and "$(...)" would split the address or run a command if a shell parsed it; the
    // record must hold exactly one argument equal to the address.
    s.download_page = site() + "/explorer?lang=de&x=$(touch%20pwned)";
    auto result = table(true, s, opener.string()).run("open_download_page", json::object());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, nullptr);
    ASSERT_TRUE(test::wait_for_file(record, 10));
    EXPECT_EQ(read_file(record), "1\n" + s.download_page + "\n");
}

TEST_F(UpdateCommands, OpenDownloadPageFailsWhenTheOpenerCannotStart) {
    // A name with "/" is used as a path and a bare name is looked up in PATH; both failures report
    // the system's text for a missing file.
    auto missing = table(true, settings(), (case_ / "no-such-opener").string()).run("open_download_page", json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "could not start " + (case_ / "no-such-opener").string() + ": No such file or directory");
    auto not_in_path = table(true, settings(), "qelva-no-such-opener").run("open_download_page", json::object());
    ASSERT_FALSE(not_in_path);
    EXPECT_EQ(not_in_path.error(), "could not start qelva-no-such-opener: No such file or directory");
}

}  // namespace
}  // namespace qelva::host
