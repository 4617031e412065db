/*
 * Each Io operation packs its Step and a completion function into an Ask on the shared slot. By
 * the time a completion runs, await_resume has already turned a missing or Failed reply into an
 * IoError. So a completion only checks that the reply is the kind its step asks for and takes the
 * result out; any other kind becomes IoError::mismatch carrying the reply.
 */
#include "engine/core/io.hpp"

namespace qelva::core {

namespace {

// One template serves open, discard, sleep and note, which differ only in the reply kind they
// accept.
template <Reply::Kind expected>
std::expected<void, IoError> complete_on(Reply&& reply) {
    if (reply.kind != expected) return std::unexpected(IoError::mismatch(std::move(reply)));
    return {};
}

std::expected<Bytes, IoError> complete_received(Reply&& reply) {
    if (reply.kind != Reply::Kind::Received) return std::unexpected(IoError::mismatch(std::move(reply)));
    return std::move(reply.bytes);
}

// Saved gives true and Skipped gives false; both count as success.
std::expected<bool, IoError> complete_backup(Reply&& reply) {
    if (reply.kind == Reply::Kind::Saved) return true;
    if (reply.kind == Reply::Kind::Skipped) return false;
    return std::unexpected(IoError::mismatch(std::move(reply)));
}

}  // namespace

Ask<void> Io::open(std::uint32_t baud, bool rts, bool dtr) {
    return {*slot_, Step{Step::Open{baud, rts, dtr}}, &complete_on<Reply::Kind::Opened>};
}

Ask<void> Io::discard() { return {*slot_, Step{Step::Discard{}}, &complete_on<Reply::Kind::Discarded>}; }

Ask<void> Io::sleep(std::uint32_t ms) { return {*slot_, Step{Step::Sleep{ms}}, &complete_on<Reply::Kind::Slept>}; }

Ask<void> Io::note(std::string text) {
    return {*slot_, Step{Step::Note{std::move(text)}}, &complete_on<Reply::Kind::Noted>};
}

Ask<Bytes> Io::transact(Bytes request, std::uint32_t timeout_ms, Expectation expectation, Secrets secrets) {
    return {*slot_, Step{Step::Transact{std::move(request), timeout_ms, std::move(expectation), std::move(secrets)}},
            &complete_received};
}

Ask<bool> Io::save_backup(std::string name, Bytes bytes) {
    return {*slot_, Step{Step::SaveBackup{std::move(name), std::move(bytes)}}, &complete_backup};
}

}  // namespace qelva::core
