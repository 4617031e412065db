/*
 * Implements host::Link by sending link commands for one named port through the command table.
 * open skips link_open when the last successful open used the same baud, RTS and DTR. run forgets
 * those settings after any failed command, so the next open reaches the host again. transact sends
 * a request and collects link_receive results, in waits of at most max_receive_wait_ms, until
 * expected_len is met or the deadline passes. A short answer sets a flag that makes the next
 * transact drain the line first. close clears both the settings and the flag.
 */
#include "cli/command_link.hpp"

#include <algorithm>

namespace qelva::cli {

using nlohmann::json;

CommandLink::CommandLink(const host::CommandTable& commands, std::string port,
                         std::function<std::chrono::nanoseconds()> monotonic)
    : commands_(commands), port_(std::move(port)), monotonic_(std::move(monotonic)) {}

host::CommandResult CommandLink::run(std::string_view name, const json& args) {
    auto result = commands_.run(name, args);
    // Forgetting the settings on any failure forces a real link_open next time, which is how a
    // broken exchange is recovered.
    if (!result) opened_.reset();
    return result;
}

std::expected<void, std::string> CommandLink::open(std::uint32_t baud, bool rts, bool dtr) {
    const Settings wanted{baud, rts, dtr};
    if (opened_ == wanted) {
        ++reused_opens_;
        return {};
    }
    // The settings are forgotten before link_open, so a failed open leaves the link counted as not
    // open.
    opened_.reset();
    auto result = run("link_open", json{{"name", port_}, {"baud", baud}, {"rts", rts}, {"dtr", dtr}});
    if (!result) return std::unexpected(result.error());
    opened_ = wanted;
    return {};
}

std::expected<host::Bytes, std::string> CommandLink::discard() {
    auto result = run("link_discard", json::object());
    if (!result) return std::unexpected(result.error());
    // The host does not say what it threw away.
    return host::Bytes{};
}

namespace {

// The bytes of a `link_receive` result; anything else is a broken host.
std::expected<void, std::string> append_bytes(const json& value, host::Bytes& out) {
    // Every element must be an integer from 0 to 255. The first bad one rejects the whole result,
    // though the elements before it are already in out.
    if (!value.is_array()) return std::unexpected(std::string("link_receive returned no byte array"));
    for (const auto& b : value) {
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
            return std::unexpected(std::string("link_receive returned no byte array"));
        }
        out.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> CommandLink::await_quiet_line() {
    const auto deadline = monotonic_() + std::chrono::milliseconds(max_settle_ms);
    // The loop ends at the first receive that returns an empty array, or when max_settle_ms pass.
    // Reaching the deadline is not an error, and whatever arrived is thrown away.
    while (monotonic_() < deadline) {
        auto received = run("link_receive", json{{"waitMs", quiet_ms}});
        if (!received) return std::unexpected(received.error());
        if (received->is_array() && received->empty()) break;
    }
    return {};
}

std::expected<host::Bytes, std::string> CommandLink::transact(std::span<const std::uint8_t> request,
                                                              const host::ExpectedLen& expected_len,
                                                              std::uint32_t timeout_ms) {
    if (late_answer_possible_) {
        if (auto quiet = await_quiet_line(); !quiet) return std::unexpected(quiet.error());
        // The flag is cleared only after a successful drain; a failed drain leaves it set for the
        // next attempt.
        late_answer_possible_ = false;
    }
    auto sent = run("link_send", json{{"bytes", json(std::vector<std::uint8_t>(request.begin(), request.end()))}});
    if (!sent) return std::unexpected(sent.error());

    const auto deadline = monotonic_() + std::chrono::milliseconds(timeout_ms);
    host::Bytes answer;
    // expected_len is asked again with the bytes received so far, so the length it needs may
    // depend on what has already arrived.
    while (answer.size() < expected_len(answer)) {
        const auto remaining = deadline - monotonic_();
        if (remaining <= std::chrono::nanoseconds::zero()) break;
        // Rounded up, so that a remainder below a millisecond still waits.
        const auto remaining_ms =
            std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        // Example: 120 ms left gives a wait of 50 ms, and 0.3 ms left rounds up to a wait of 1 ms.
        const auto wait = static_cast<std::uint32_t>(
            std::min<std::int64_t>(remaining_ms, max_receive_wait_ms));
        auto received = run("link_receive", json{{"waitMs", wait}});
        if (!received) return std::unexpected(received.error());
        if (auto ok = append_bytes(*received, answer); !ok) {
            // Here run succeeded, so it kept the settings; malformed bytes must forget them
            // explicitly to force a reopen.
            opened_.reset();
            return std::unexpected(ok.error());
        }
    }
    // A short answer, including an empty one, is returned as it is. The flag makes the next
    // transact collect any late remainder first.
    late_answer_possible_ = answer.size() < expected_len(answer);
    return answer;
}

std::expected<void, std::string> CommandLink::close() {
    // State is cleared before link_close, so even a failed close leaves the next open to reach the
    // host.
    opened_.reset();
    late_answer_possible_ = false;
    auto result = commands_.run("link_close", json::object());
    if (!result) return std::unexpected(result.error());
    return {};
}

}  // namespace qelva::cli
