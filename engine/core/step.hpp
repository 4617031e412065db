#pragma once
// What a flow asks its host for (`Step`) and what the host answers (`Reply`).
// See session.hpp for how the two travel between a flow and its host.
#include <cstddef>
#include <cstdint>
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

    // The step object: {"do": ..., and the step's data}.
    nlohmann::json to_json() const;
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
