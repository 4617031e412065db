#pragma once
// Minisign signatures, the form in which releases are signed. A signature
// file holds an Ed25519 signature over the file (legacy algorithm "Ed") or
// over its BLAKE2b-512 hash (prehashed, "ED"), the id of the signing key, and
// a trusted comment that is itself signed together with the signature, so
// neither the comment nor the algorithm can be swapped without the key.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qelva::host {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// `text` is the base64 encoding of a whole public key file: an "untrusted
// comment:" line and the base64 key line, as `minisign -G` writes it.
// Fails with "the update public key is not a minisign public key".
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// A signature checked against a file that arrives in pieces: a prehashed
// signature hashes each piece as it comes, so no file is ever held whole in
// memory for it. A legacy one signs the file itself and needs it whole at
// the end.
class MinisignCheck {
public:
    // `signature` is the base64 encoding of a whole signature file. Fails with
    // "the signature is not a minisign signature" or "the signature was made
    // with another key".
    static std::expected<MinisignCheck, std::string> start(const MinisignPublicKey& key, std::string_view signature);

    MinisignCheck(MinisignCheck&&) noexcept;
    MinisignCheck& operator=(MinisignCheck&&) noexcept;
    ~MinisignCheck();

    bool needs_whole_file() const { return !prehashed_; }
    // The next piece of the file; only a prehashed signature looks at it.
    void add(std::span<const std::uint8_t> piece);
    // The signed trusted comment, once the file's signature and the comment's
    // verify; `whole_file` is read only when needs_whole_file(). Fails with
    // "the signature does not match the installer" or "the trusted comment of
    // the signature does not verify".
    std::expected<std::string, std::string> finish(std::span<const std::uint8_t> whole_file = {});

private:
    struct Hash;
    MinisignCheck() = default;

    MinisignPublicKey key_;
    std::array<std::uint8_t, 64> signature_{};
    std::array<std::uint8_t, 64> comment_signature_{};
    std::string comment_;
    bool prehashed_ = true;
    std::unique_ptr<Hash> hash_;
};

// The whole check at once: the trusted comment of a signature that verifies
// for `data`, or the failure texts of MinisignCheck.
std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                        std::span<const std::uint8_t> data);

}  // namespace qelva::host
