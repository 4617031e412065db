/*
 * Reads minisign public keys and checks minisign signatures with libsodium. The key and the
 * signature each arrive as base64 of a whole file, so they are decoded twice: once to get the
 * file's text, then once per base64 line. MinisignCheck::start checks the signature file's layout
 * and key id and keeps its parts. add feeds file pieces into a BLAKE2b state, but only for a
 * prehashed signature. finish verifies the file's signature, then the trusted comment's signature.
 * verify_minisign runs the three steps on one buffer.
 */
#include "host/update/minisign.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace qelva::host {
namespace {

// The function-local static runs sodium_init once, on the first call, and later calls return the
// stored result; both 0 (just started) and 1 (already started) count as ready.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Decodes padded standard base64. libsodium stops at the first character it cannot use and reports
// where through end, so requiring end to reach the text's end rejects trailing junk such as a line
// end. Each 4 characters give at most 3 bytes, plus 3 spare: 8 characters get a buffer of 9, hold
// at most 6, and are trimmed to the decoded length.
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
        // Drops a carriage return so CRLF files split like LF ones: "a\r\nb" gives "a" and "b",
        // and "a\n" gives only "a".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A view over the bytes without copying; callers keep the decoded vector alive for as long as they
// use the lines cut from it.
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

struct MinisignCheck::Hash {
    crypto_generichash_state state;
};

MinisignCheck::MinisignCheck(MinisignCheck&&) noexcept = default;
MinisignCheck& MinisignCheck::operator=(MinisignCheck&&) noexcept = default;
MinisignCheck::~MinisignCheck() = default;

std::expected<MinisignCheck, std::string> MinisignCheck::start(const MinisignPublicKey& key,
                                                                std::string_view signature) {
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
    MinisignCheck check;
    // "ED" selects the prehashed form and "Ed" the legacy one; any other pair is malformed.
    if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
        check.prehashed_ = true;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
        check.prehashed_ = false;
    else
        return malformed;
    // The key id is compared before any cryptography, so a file signed with another key gets its
    // own message instead of a failed verification.
    if (std::memcmp(sig->data() + 2, key.key_id.data(), key.key_id.size()) != 0)
        return std::unexpected(std::string("the signature was made with another key"));
    check.key_ = key;
    std::memcpy(check.signature_.data(), sig->data() + 10, crypto_sign_BYTES);
    std::memcpy(check.comment_signature_.data(), global->data(), crypto_sign_BYTES);
    // The comment is everything after "trusted comment: " up to the line end, with a carriage
    // return already dropped; these are the bytes the global signature covers.
    check.comment_ = std::string(lines[2].substr(trusted_prefix.size()));
    // Only a prehashed check gets a hash state, so add does nothing for a legacy one. The 64-byte
    // BLAKE2b-512 output is what the Ed25519 signature covers.
    if (check.prehashed_) {
        check.hash_ = std::make_unique<Hash>();
        crypto_generichash_init(&check.hash_->state, nullptr, 0, crypto_generichash_BYTES_MAX);
    }
    return check;
}

void MinisignCheck::add(std::span<const std::uint8_t> piece) {
    if (hash_) crypto_generichash_update(&hash_->state, piece.data(), piece.size());
}

std::expected<std::string, std::string> MinisignCheck::finish(std::span<const std::uint8_t> whole_file) {
    int verified;
    // The file's signature is checked before the comment's, so a changed installer reports a
    // mismatch even when the comment would fail too.
    if (prehashed_) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash_final(&hash_->state, hash.data(), hash.size());
        verified = crypto_sign_verify_detached(signature_.data(), hash.data(), hash.size(), key_.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature_.data(), whole_file.data(), whole_file.size(), key_.key.data());
    }
    if (verified != 0) return std::unexpected(std::string("the signature does not match the installer"));

    // The trusted comment is signed together with the file's signature.
    std::vector<std::uint8_t> signed_comment(signature_.begin(), signature_.end());
    signed_comment.insert(signed_comment.end(), comment_.begin(), comment_.end());
    if (crypto_sign_verify_detached(comment_signature_.data(), signed_comment.data(), signed_comment.size(),
                                    key_.key.data()) != 0)
        return std::unexpected(std::string("the trusted comment of the signature does not verify"));
    return comment_;
}

// The same bytes go to both add and finish: add hashes them for a prehashed signature, and finish
// reads them for a legacy one, so either form works.
std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                        std::span<const std::uint8_t> data) {
    auto check = MinisignCheck::start(key, signature);
    if (!check) return std::unexpected(check.error());
    check->add(data);
    return check->finish(data);
}

}  // namespace qelva::host
