#pragma once
// What a flow asks its host for (`Step`) and what the host answers (`Reply`).
// See session.hpp for how the two travel between a flow and its host.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::core {

using Bytes = std::vector<std::uint8_t>;

// The answer-length expectation of a transact step: from the answer bytes
// received so far to the total length the complete answer needs. Links call
// it after every arrival, so it must stay cheap (the codecs' rules look at
// the first two bytes at most).
using Expectation = std::function<std::size_t(std::span<const std::uint8_t>)>;

// Bytes [start, start + length) of a telegram.
struct ByteRange {
    std::size_t start;
    std::size_t length;
    bool operator==(const ByteRange&) const = default;
};
using ByteRanges = std::vector<ByteRange>;

// The bytes of one exchange that carry a secret: of the request (`tx`) and of
// the answer as the flow expects it (`rx`), each ascending and without
// overlaps. The trace log is kept and saved, so the host writes these bytes
// as "**"; a frame's CRC is among them whenever the frame holds a secret,
// because a CRC over a short password gives it away to anyone who tries all
// values.
//
// The `rx` ranges hold only for an answer of the expected shape: `rx_head`
// (the bytes it starts with, which carry no secret) and `rx_length` bytes in
// all. A line can shift an answer (a stray byte before it, an adapter that
// echoes the request, lost bytes), so masked_answer_bytes() decides from the
// shape what a driver writes as "**".
struct Secrets {
    ByteRanges tx;
    ByteRanges rx;
    Bytes rx_head;
    std::size_t rx_length = 0;
    bool operator==(const Secrets&) const = default;
};

// The answer bytes a trace writes as "**": the `rx` ranges when the answer
// has the expected shape; from the end of the head on when it starts with the
// head but has another length (the head holds no secret, but any byte after
// it may, shifted or not); the whole answer when its head is another. No
// secret expected, nothing masked. The page's driver keeps the same rule
// (ui/src/link/trace.ts), held to the shared driver cases.
ByteRanges masked_answer_bytes(const Secrets& secrets, std::span<const std::uint8_t> answer);

struct Step {
    struct Open {
        std::uint32_t baud;
        bool rts;
        bool dtr;
    };
    struct Discard {};
    struct Transact {
        Bytes bytes;
        std::uint32_t timeout_ms;
        Expectation expectation;  // stays in the engine; the host reaches it through expectedLen
        Secrets secrets;
    };
    struct Sleep {
        std::uint32_t ms;
    };
    struct SaveBackup {
        std::string name;
        Bytes bytes;
    };
    struct Note {
        std::string text;
    };

    std::variant<Open, Discard, Transact, Sleep, SaveBackup, Note> kind;

    // The step's "do": "open", "discard", "transact", "sleep", "saveBackup", "note".
    std::string_view name() const;

    // The step object: {"do": ..., and the step's data}. A transact step
    // names its secret ranges as "secretTx" and "secretRx", lists of
    // [start, length], only when it has any.
    nlohmann::json to_json() const;
    // The step a step object stands for, for a host that reads steps as JSON
    // text; a text that is no step object of the protocol is refused with
    // "malformed step: {text}". A transact step read this way has no
    // expectation: the host asks the flow for it.
    static std::expected<Step, std::string> from_json(std::string_view text);
};

struct Reply {
    enum class Kind { Opened, Discarded, Received, Slept, Saved, Skipped, Noted, Failed };

    Kind kind;
    Bytes bytes;       // Received only
    std::string text;  // Failed only: the host's failure text

    static Reply opened() { return {Kind::Opened, {}, {}}; }
    static Reply discarded() { return {Kind::Discarded, {}, {}}; }
    static Reply received(Bytes answer) { return {Kind::Received, std::move(answer), {}}; }
    static Reply slept() { return {Kind::Slept, {}, {}}; }
    static Reply saved() { return {Kind::Saved, {}, {}}; }
    static Reply skipped() { return {Kind::Skipped, {}, {}}; }
    static Reply noted() { return {Kind::Noted, {}, {}}; }
    static Reply failed(std::string text) { return {Kind::Failed, {}, std::move(text)}; }

    // The reply for a host's event name ("opened", "received", "failed", ...),
    // keeping only the argument that event uses; nothing for an unknown name.
    static std::optional<Reply> from_event(std::string_view event, std::span<const std::uint8_t> bytes,
                                           std::string_view error_text);

    // The reply as it appears in a mismatch message: "Opened",
    // "Received([1, 2, 3])", "Failed(port not open)".
    std::string describe() const;
};

}  // namespace qelva::core
