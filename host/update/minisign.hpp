#pragma once
// Minisign signatures, the form in which releases are signed. A signature
// file holds an Ed25519 signature over the file (legacy algorithm "Ed") or
// over its BLAKE2b-512 hash (prehashed, "ED"), the id of the signing key, and
// a trusted comment that is itself signed together with the signature, so
// neither the comment nor the algorithm can be swapped without the key.
#include <array>
#include <cstdint>
#include <expected>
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

// `signature` is the base64 encoding of a whole signature file. Failure
// texts: "the signature is not a minisign signature", "the signature was made
// with another key", "the signature does not match the installer", "the
// trusted comment of the signature does not verify".
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                 std::span<const std::uint8_t> data);

}  // namespace qelva::host
