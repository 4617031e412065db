// Version precedence, manifest reading and platform selection, without any
// network.
#include <gtest/gtest.h>

#include "host/update/manifest.hpp"
#include "host/update/minisign.hpp"
#include "host/update/platform.hpp"
#include "host/update/update_settings.hpp"
#include "host/update/version.hpp"

namespace qelva::host {
namespace {

// Each pair is checked with <, > and != so that every comparison operator agrees, not only
// operator<; a pair given in the wrong order fails the first expectation.
TEST(Version, OrdersAsReleasePrecedence) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    // Numeric fields compare as numbers (0.1.2 < 0.1.10, though "2" sorts after "1" as text). A
    // pre-release sorts before its own release. When the shared identifiers are equal, a longer
    // identifier list is higher. Numeric identifiers rank below alphanumeric ones. The last pair
    // sits at the top of the unsigned 64-bit range.
    for (auto [lower, higher] : std::initializer_list<Case>{
             {"0.1.2", "0.1.3"},
             {"0.1.2", "0.1.10"},  // numbers, not text
             {"0.9.9", "0.10.0"},
             {"0.1.2", "1.0.0"},
             {"1.0.0-alpha", "1.0.0"},  // a pre-release comes before its release
             {"0.1.2", "0.1.3-rc.1"},
             {"1.0.0-alpha", "1.0.0-alpha.1"},
             {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers first
             {"1.0.0-beta.2", "1.0.0-beta.11"},
             {"1.0.0-beta", "1.0.0-beta.2"},
             {"1.0.0-rc.1", "1.0.0"},
             {"18446744073709551614.0.0", "18446744073709551615.0.0"},
         }) {
        // The trace adds "lower < higher" to every failure inside this iteration, so the failing
        // case can be told apart from the others in the loop.
        SCOPED_TRACE(std::string(lower) + " < " + higher);
        auto a = Version::parse(lower), b = Version::parse(higher);
        // ASSERT ends the test at the first text that fails to parse, before the dereferences
        // below could touch an empty result.
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b);
        EXPECT_GT(*b, *a);
        EXPECT_NE(*a, *b);
    }
}

// Build metadata after '+' plays no part in equality, even when a pre-release comes before it.
TEST(Version, IgnoresBuildPartAndEqualsItself) {
    EXPECT_EQ(*Version::parse("0.1.2"), *Version::parse("0.1.2"));
    EXPECT_EQ(*Version::parse("1.0.0+build.1"), *Version::parse("1.0.0+build.2"));
    EXPECT_EQ(*Version::parse("1.0.0-rc.1+x"), *Version::parse("1.0.0-rc.1"));
}

TEST(Version, RefusesTextOutsideTheGrammar) {
    // Refused: too few or too many fields, a 'v' prefix, leading zeros in numeric fields or
    // numeric pre-release identifiers, empty identifiers or a dangling '-' or '+', an underscore,
    // surrounding spaces, a sign, a non-digit field, and a major one past the 64-bit maximum that
    // the precedence test accepts.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3+",
                             "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3 ", " 1.2.3", "-1.2.3", "1.2.x",
                             "18446744073709551616.0.0"}) {
        // Quoting the text in the message makes empty or space-padded input visible in a failure.
        EXPECT_FALSE(Version::parse(text)) << '"' << text << '"';
    }
}

// A manifest either lists entries under "platforms" or gives one url and signature for all
// platforms. Only the second form sets `everywhere`.
TEST(Manifest, ReadsBothFormsAndOptionalFields) {
    // The Windows entry's upper-case "HTTPS" scheme is accepted, so the https check does not
    // depend on the scheme's case.
    auto per_platform = parse_release_manifest(R"({"version":"0.2.0","notes":"fixes","pub_date":"2026-03-01T08:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://h/a","signature":"c2ln"},
                     "windows-x86_64-nsis":{"url":"HTTPS://h/b.exe","signature":"c2ln"}}})");
    ASSERT_TRUE(per_platform) << per_platform.error();
    EXPECT_EQ(per_platform->version_text, "0.2.0");
    EXPECT_EQ(per_platform->notes, "fixes");
    EXPECT_EQ(per_platform->pub_date, "2026-03-01T08:00:00Z");
    EXPECT_EQ(per_platform->platforms.size(), 2u);
    EXPECT_FALSE(per_platform->everywhere);

    auto everywhere = parse_release_manifest(R"({"version":"0.2.0","url":"https://h/a","signature":"c2ln","notes":null})");
    ASSERT_TRUE(everywhere) << everywhere.error();
    // A JSON null for notes reads as absent, the same as the omitted pub_date.
    EXPECT_FALSE(everywhere->notes);
    EXPECT_FALSE(everywhere->pub_date);
    ASSERT_TRUE(everywhere->everywhere);
    EXPECT_EQ(everywhere->everywhere->url, "https://h/a");
}

// Each expected text is the fixed prefix plus a message naming the field, with its dotted path for
// platform entries and the quoted value when the value itself is bad.
TEST(Manifest, RefusesWhatTheUpdaterCannotUse) {
    struct Case {
        const char* json;
        const char* error;
    };
    const std::string prefix = "invalid release manifest: ";
    for (auto [json, error] : std::initializer_list<Case>{
             {"{", "not JSON"},
             {"[]", "not a JSON object"},
             {R"({"url":"https://h/a","signature":"s"})", "missing version"},
             {R"({"version":2,"url":"https://h/a","signature":"s"})", "version must be a text"},
             {R"({"version":"v0.2.0","url":"https://h/a","signature":"s"})", "version 'v0.2.0' is not a version"},
             {R"({"version":"0.2.0","url":"https://h/a"})", "missing signature"},
             {R"({"version":"0.2.0","signature":"s"})", "missing url"},
             {R"({"version":"0.2.0","url":"https://h/a","signature":""})", "signature must be a non-empty text"},
             {R"({"version":"0.2.0","url":"http://h/a","signature":"s"})", "url is not an https address"},
             {R"({"version":"0.2.0","url":"https://h/a","signature":"s","notes":5})", "notes must be a text"},
             {R"({"version":"0.2.0","url":"https://h/a","signature":"s","pub_date":"yesterday"})",
              "pub_date 'yesterday' is not a date and time"},
             {R"({"version":"0.2.0","platforms":[]})", "platforms must be an object"},
             {R"({"version":"0.2.0","platforms":{"linux-x86_64":"https://h/a"}})",
              "platforms.linux-x86_64 must be an object"},
             {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/a"}}})",
              "missing platforms.linux-x86_64.signature"},
             // Every entry must be complete, not only the one this platform uses.
             {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"},
                  "windows-x86_64":{"signature":"s"}}})",
              "missing platforms.windows-x86_64.url"},
         }) {
        // Every case must fail, and its error must match exactly, so a changed wording breaks this
        // test.
        auto manifest = parse_release_manifest(json);
        ASSERT_FALSE(manifest) << json;
        EXPECT_EQ(manifest.error(), prefix + error);
    }
}

// Accepted: lower-case 't' and 'z', a numeric offset, fractional seconds, and second 60. Refused:
// a missing time or offset, 29 February in a non-leap year, 31 April, month 13 or 0, hour 24,
// minute 60, a space separator, an empty fraction, a one-digit offset hour or month, and trailing
// text.
TEST(Manifest, ChecksPublicationDates) {
    for (const char* good : {"2026-03-01T08:00:00Z", "2026-03-01t08:00:00z", "2024-02-29T23:59:59+01:00",
                             "2026-12-31T00:00:00.123456-05:30", "2016-12-31T23:59:60Z"})
        EXPECT_TRUE(is_date_time(good)) << good;
    for (const char* bad : {"", "2026-03-01", "2026-03-01T08:00:00", "2023-02-29T00:00:00Z", "2026-04-31T00:00:00Z",
                            "2026-13-01T00:00:00Z", "2026-00-10T00:00:00Z", "2026-01-01T24:00:00Z",
                            "2026-01-01T10:60:00Z", "2026-01-01 10:00:00Z", "2026-01-01T10:00:00.Z",
                            "2026-01-01T10:00:00+1:00", "2026-01-01T10:00:00+01:00x", "2026-1-01T10:00:00Z"})
        EXPECT_FALSE(is_date_time(bad)) << bad;
}

// The configured kind first, then the plain key, then the one entry of the
// platform with any kind; the chosen key travels with the entry (the signed
// comment names it).
TEST(Manifest, SelectsThePlatformEntryWithTheInstallerKindFirst) {
    const std::string signature = R"("signature":"s")";
    auto manifest_of = [&](std::vector<std::string> keys) {
        std::string platforms;
        for (const auto& key : keys)
            platforms += (platforms.empty() ? "" : ",") + ("\"" + key + "\":{\"url\":\"https://h/" + key + "\"," + signature + "}");
        auto manifest = parse_release_manifest(R"({"version":"0.2.0","platforms":{)" + platforms + "}}");
        EXPECT_TRUE(manifest) << platforms;
        return *manifest;
    };
    const std::vector<std::string> mixed{"linux-x86_64", "linux-x86_64-run", "windows-x86_64-msi"};
    const std::vector<std::string> kinds_only{"linux-x86_64-deb", "windows-x86_64-nsis", "linux-aarch64-deb"};
    const std::vector<std::string> two_kinds{"linux-x86_64-deb", "linux-x86_64-rpm"};
    // For `mixed` with target linux-x86_64 and kind "deb", no "linux-x86_64-deb" key exists, so
    // the plain "linux-x86_64" key wins. For windows-x86_64 with no kind, there is no plain key,
    // and the single "windows-x86_64-msi" is the one entry with any kind. "linux-x86_64-v2-deb" is
    // not counted as a linux-x86_64 entry. Two kinds with no configured kind is an error that
    // lists both keys.
    const struct {
        std::vector<std::string> keys;
        const char* target;
        const char* kind;
        std::string chosen_or_error;
    } cases[] = {
        {mixed, "linux-x86_64", "run", "linux-x86_64-run"},
        {mixed, "linux-x86_64", "", "linux-x86_64"},
        {mixed, "linux-x86_64", "deb", "linux-x86_64"},
        {mixed, "windows-x86_64", "msi", "windows-x86_64-msi"},
        {mixed, "windows-x86_64", "", "windows-x86_64-msi"},
        {kinds_only, "linux-x86_64", "", "linux-x86_64-deb"},
        {kinds_only, "windows-x86_64", "", "windows-x86_64-nsis"},
        {kinds_only, "windows-x86_64", "msi", "windows-x86_64-nsis"},
        {kinds_only, "windows-aarch64", "", "the release has no installer for windows-aarch64"},
        {{"linux-x86_64-v2-deb"}, "linux-x86_64", "", "the release has no installer for linux-x86_64"},
        {two_kinds, "linux-x86_64", "rpm", "linux-x86_64-rpm"},
        {two_kinds, "linux-x86_64", "",
         "the release has several installers for linux-x86_64 (linux-x86_64-deb, linux-x86_64-rpm) and this build "
         "names no installer kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " kind '" + c.kind + "'");
        auto entry = select_release_entry(manifest_of(c.keys), c.target, c.kind);
        // Expected texts that begin "the release" are errors; every other expected text is the key
        // that must be chosen.
        if (c.chosen_or_error.starts_with("the release")) {
            ASSERT_FALSE(entry);
            EXPECT_EQ(entry.error(), c.chosen_or_error);
        } else {
            ASSERT_TRUE(entry) << entry.error();
            EXPECT_EQ(entry->platform_key, c.chosen_or_error);
            EXPECT_EQ(entry->url, "https://h/" + c.chosen_or_error);
        }
    }
    // In the everywhere form, the target itself becomes platform_key, whatever kind is configured.
    auto everywhere = parse_release_manifest(R"({"version":"0.2.0","url":"https://h/all","signature":"s"})");
    ASSERT_TRUE(everywhere);
    EXPECT_EQ(select_release_entry(*everywhere, "linux-x86_64", "deb")->platform_key, "linux-x86_64");
}

// "latest.json" replaces the last path segment, and the query and fragment are dropped. A page
// ending in '/' keeps its whole path, so the name is appended.
TEST(Settings, ManifestSitsBesideTheDownloadPage) {
    EXPECT_EQ(manifest_address("https://qelvatools.org/explorer").value(), "https://qelvatools.org/latest.json");
    EXPECT_EQ(manifest_address("https://h.example:8443/a/b/explorer?lang=de#top").value(),
              "https://h.example:8443/a/b/latest.json");
    EXPECT_EQ(manifest_address("https://h.example/dl/").value(), "https://h.example/dl/latest.json");
    EXPECT_FALSE(manifest_address("not an address"));
}

// The values compiled into this build must be usable: a parsable version, and an https page whose
// manifest address resolves. An empty key is allowed, since it makes every copy portable.
TEST(Settings, ThisBuildsSettingsAreUsable) {
    UpdateSettings s = build_update_settings();
    EXPECT_TRUE(Version::parse(s.current_version)) << s.current_version;
    EXPECT_TRUE(s.download_page.starts_with("https://")) << s.download_page;
    EXPECT_TRUE(manifest_address(s.download_page)) << s.download_page;
    if (!s.public_key.empty()) {
        EXPECT_TRUE(parse_minisign_public_key(s.public_key)) << s.public_key;
    }
}

// An empty path, a bare name with no folder, and a folder that does not exist all count as
// portable, so the user is sent to the download page rather than offered an install.
TEST(PortableRule, UnknownLocationsCountAsPortable) {
    EXPECT_TRUE(is_portable_copy(""));
    EXPECT_TRUE(is_portable_copy("qelva"));  // no folder to look in
    EXPECT_TRUE(is_portable_copy("/nonexistent-folder/qelva"));
}

// Every kind of refusal yields the same error text.
TEST(Minisign, RefusesKeysThatAreNotPublicKeyFiles) {
    // not base64; a comment with a key line too short; a key line without its comment line
    for (const char* text : {"", "!!!!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRMAo=", "UldRMFp2eGUyVDB5MmI4TVF5L0ZxUjRrL29rcXIvUGkvVW1VdC9PdXc5WTgzZUJZSzlyQlNiMVo="}) {
        auto key = parse_minisign_public_key(text);
        ASSERT_FALSE(key) << text;
        EXPECT_EQ(key.error(), "the update public key is not a minisign public key");
    }
}

}  // namespace
}  // namespace qelva::host
