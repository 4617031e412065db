#include "host/update/minisign.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace qelva::host {
namespace {

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The lines of a text file, without their line ends; a last line without an
// end counts, an empty tail after the last line end does not.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
    const std::unexpected<std::string> bad("the update public key is not a minisign public key");
    auto file = from_base64(text);
    if (!file) return bad;
    auto lines = lines_of(as_text(*file));
    if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) return bad;
    auto key = from_base64(lines[1]);
    if (!key || key->size() != 2 + 8 + 32 || (*key)[0] != 'E' || (*key)[1] != 'd') return bad;
    MinisignPublicKey out;
    std::memcpy(out.key_id.data(), key->data() + 2, 8);
    std::memcpy(out.key.data(), key->data() + 10, 32);
    return out;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                 std::span<const std::uint8_t> data) {
    const std::unexpected<std::string> malformed("the signature is not a minisign signature");
    if (!sodium_ready()) return std::unexpected(std::string("the signature library cannot start"));
    auto file = from_base64(signature);
    if (!file) return malformed;
    auto lines = lines_of(as_text(*file));
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return malformed;
    auto sig = from_base64(lines[1]);
    auto global = from_base64(lines[3]);
    if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
        return malformed;
    bool prehashed;
    if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
        prehashed = true;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
        prehashed = false;
    else
        return malformed;
    if (std::memcmp(sig->data() + 2, key.key_id.data(), key.key_id.size()) != 0)
        return std::unexpected(std::string("the signature was made with another key"));

    const std::uint8_t* signature_bytes = sig->data() + 10;
    int verified;
    if (prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature_bytes, hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature_bytes, data.data(), data.size(), key.key.data());
    }
    if (verified != 0) return std::unexpected(std::string("the signature does not match the installer"));

    // The trusted comment is signed together with the file's signature.
    auto comment = lines[2].substr(trusted_prefix.size());
    std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return std::unexpected(std::string("the trusted comment of the signature does not verify"));
    return {};
}

}  // namespace qelva::host
