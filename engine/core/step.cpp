/*
 * Converts steps between their variant form and the JSON step objects a host reads and writes,
 * turns host event names into replies, and decides which answer bytes a trace masks. from_json
 * parses the text and hands the object to step_of, which picks the step by its "do" value and
 * fills each field through small typed readers. Any missing or mistyped field refuses the whole
 * step. to_json writes the same keys step_of reads, and adds the secret keys only when there are
 * secrets.
 */
#include "engine/core/step.hpp"

#include <algorithm>

namespace qelva::core {

namespace {

using nlohmann::json;

// Each range becomes a two-element array [start, length], the form ranges_at reads back; an empty
// list gives an empty JSON array.
json ranges_json(const ByteRanges& ranges) {
    json out = json::array();
    for (const ByteRange& r : ranges) out.push_back({r.start, r.length});
    return out;
}

// The readers below take a value of the step object, or nothing when it
// lacks the key or has the wrong type.
std::optional<std::uint32_t> u32_at(const json& step, const char* key) {
    // Only an unsigned JSON integer up to 0xFFFFFFFF is accepted; a negative number, a fraction or
    // a larger value gives nothing instead of being cut down to 32 bits.
    const auto it = step.find(key);
    if (it == step.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

std::optional<bool> flag_at(const json& step, const char* key) {
    const auto it = step.find(key);
    // Only a JSON true or false counts; 0 or 1 is refused.
    if (it == step.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> text_at(const json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<Bytes> bytes_at(const json& step, const char* key) {
    const auto it = step.find(key);
    // An empty array gives no bytes. One element that is not an unsigned integer up to 0xFF
    // refuses the whole array, so [1, 256] gives nothing rather than a single byte.
    if (it == step.end() || !it->is_array()) return std::nullopt;
    Bytes out;
    out.reserve(it->size());
    for (const json& b : *it) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 0xFF) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    return out;
}

// Absent is no range at all.
std::optional<ByteRanges> ranges_at(const json& step, const char* key) {
    const auto it = step.find(key);
    // A missing key means no secret bytes, so a transact step without secrets is accepted; a key
    // that is present but not an array is refused.
    if (it == step.end()) return ByteRanges{};
    if (!it->is_array()) return std::nullopt;
    ByteRanges out;
    for (const json& r : *it) {
        // Each entry must be exactly [start, length] of unsigned numbers. Order and overlap are
        // not checked here.
        if (!r.is_array() || r.size() != 2 || !r[0].is_number_unsigned() || !r[1].is_number_unsigned()) {
            return std::nullopt;
        }
        out.push_back({r[0].get<std::size_t>(), r[1].get<std::size_t>()});
    }
    return out;
}

std::optional<Step> step_of(const json& step) {
    // A missing or non-string "do" refuses the step, and so does a name no branch below knows.
    // Keys a step does not use are ignored.
    const auto what = text_at(step, "do");
    if (!what) return std::nullopt;
    if (*what == "open") {
        const auto baud = u32_at(step, "baud");
        const auto rts = flag_at(step, "rts");
        const auto dtr = flag_at(step, "dtr");
        // An open step needs all three fields; a missing line flag is not taken as false.
        if (!baud || !rts || !dtr) return std::nullopt;
        return Step{Step::Open{*baud, *rts, *dtr}};
    }
    if (*what == "discard") return Step{Step::Discard{}};
    if (*what == "transact") {
        auto request = bytes_at(step, "bytes");
        const auto timeout = u32_at(step, "timeoutMs");
        auto tx = ranges_at(step, "secretTx");
        auto rx = ranges_at(step, "secretRx");
        if (!request || !timeout || !tx || !rx) return std::nullopt;
        // The head and length of the answer start out empty and zero, and stay so unless answer
        // ranges are given.
        Secrets secrets{std::move(*tx), std::move(*rx), {}, 0};
        // Without the answer's shape a driver could not tell where a shifted
        // answer holds its secret: secret answer ranges come with it.
        if (!secrets.rx.empty()) {
            // rxHead and rxLength are read only when there are answer ranges; without them, any
            // values given are ignored.
            auto head = bytes_at(step, "rxHead");
            const auto length = u32_at(step, "rxLength");
            if (!head || !length) return std::nullopt;
            secrets.rx_head = std::move(*head);
            secrets.rx_length = *length;
        }
        // The expectation is left null, because JSON text cannot carry a function.
        return Step{Step::Transact{std::move(*request), *timeout, nullptr, std::move(secrets)}};
    }
    if (*what == "sleep") {
        const auto ms = u32_at(step, "ms");
        if (!ms) return std::nullopt;
        return Step{Step::Sleep{*ms}};
    }
    if (*what == "saveBackup") {
        auto name = text_at(step, "name");
        auto bytes = bytes_at(step, "bytes");
        if (!name || !bytes) return std::nullopt;
        return Step{Step::SaveBackup{std::move(*name), std::move(*bytes)}};
    }
    if (*what == "note") {
        auto text = text_at(step, "text");
        if (!text) return std::nullopt;
        return Step{Step::Note{std::move(*text)}};
    }
    return std::nullopt;
}

}  // namespace

std::expected<Step, std::string> Step::from_json(std::string_view text) {
    // Parsing without exceptions gives a discarded value for bad text. Valid JSON that is not an
    // object is refused the same way.
    const json value = json::parse(text, nullptr, false);
    std::optional<Step> step;
    if (!value.is_discarded() && value.is_object()) step = step_of(value);
    // The refusal quotes the whole text as given.
    if (!step) return std::unexpected("malformed step: " + std::string(text));
    return std::move(*step);
}

// These names are the same "do" values that to_json writes and step_of accepts.
std::string_view Step::name() const {
    struct Visitor {
        std::string_view operator()(const Open&) const { return "open"; }
        std::string_view operator()(const Discard&) const { return "discard"; }
        std::string_view operator()(const Transact&) const { return "transact"; }
        std::string_view operator()(const Sleep&) const { return "sleep"; }
        std::string_view operator()(const SaveBackup&) const { return "saveBackup"; }
        std::string_view operator()(const Note&) const { return "note"; }
    };
    return std::visit(Visitor{}, kind);
}

nlohmann::json Step::to_json() const {
    struct Visitor {
        nlohmann::json operator()(const Open& s) const {
            return {{"do", "open"}, {"baud", s.baud}, {"rts", s.rts}, {"dtr", s.dtr}};
        }
        nlohmann::json operator()(const Discard&) const { return {{"do", "discard"}}; }
        nlohmann::json operator()(const Transact& s) const {
            // The request bytes are written as an array of numbers, which is the form bytes_at
            // reads.
            nlohmann::json out{{"do", "transact"}, {"bytes", s.bytes}, {"timeoutMs", s.timeout_ms}};
            if (!s.secrets.tx.empty()) out["secretTx"] = ranges_json(s.secrets.tx);
            if (!s.secrets.rx.empty()) {
                out["secretRx"] = ranges_json(s.secrets.rx);
                // The head and length are written only together with the answer ranges, the one
                // case in which step_of requires them.
                out["rxHead"] = s.secrets.rx_head;
                out["rxLength"] = s.secrets.rx_length;
            }
            return out;
        }
        nlohmann::json operator()(const Sleep& s) const { return {{"do", "sleep"}, {"ms", s.ms}}; }
        nlohmann::json operator()(const SaveBackup& s) const {
            return {{"do", "saveBackup"}, {"name", s.name}, {"bytes", s.bytes}};
        }
        nlohmann::json operator()(const Note& s) const { return {{"do", "note"}, {"text", s.text}}; }
    };
    return std::visit(Visitor{}, kind);
}

// Example: with head {0x01, 0x03}, rx_length 7 and rx {{3, 2}}, a 7-byte answer starting 01 03
// gives {{3, 2}}. A 9-byte answer starting 01 03 gives {{2, 7}}. An answer starting 00 01 gives
// the whole answer, {{0, 9}}. An answer of just 01 gives nothing.
ByteRanges masked_answer_bytes(const Secrets& secrets, std::span<const std::uint8_t> answer) {
    if (secrets.rx.empty() || answer.empty()) return {};
    // Only as many head bytes are compared as the answer holds, so a short answer is judged by its
    // prefix.
    const std::size_t compared = std::min(answer.size(), secrets.rx_head.size());
    if (!std::ranges::equal(answer.first(compared), std::span(secrets.rx_head).first(compared))) {
        return {{0, answer.size()}};
    }
    if (answer.size() != secrets.rx_length) {
        // An answer that ends inside the head holds only head bytes, so nothing is masked.
        if (answer.size() <= compared) return {};
        return {{compared, answer.size() - compared}};
    }
    return secrets.rx;
}

std::optional<Reply> Reply::from_event(std::string_view event, std::span<const std::uint8_t> bytes,
                                       std::string_view error_text) {
    // Event names must match exactly. Only "received" keeps the bytes and only "failed" keeps the
    // text; every other event drops both.
    if (event == "opened") return opened();
    if (event == "discarded") return discarded();
    if (event == "received") return received(Bytes(bytes.begin(), bytes.end()));
    if (event == "slept") return slept();
    if (event == "saved") return saved();
    if (event == "skipped") return skipped();
    if (event == "noted") return noted();
    if (event == "failed") return failed(std::string(error_text));
    return std::nullopt;
}

std::string Reply::describe() const {
    switch (kind) {
        case Kind::Opened: return "Opened";
        case Kind::Discarded: return "Discarded";
        case Kind::Received: {
            std::string out = "Received([";
            // Bytes are written in decimal and separated by ", ", so {1, 2, 3} gives "Received([1,
            // 2, 3])".
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (i > 0) out += ", ";
                out += std::to_string(bytes[i]);
            }
            return out + "])";
        }
        case Kind::Slept: return "Slept";
        case Kind::Saved: return "Saved";
        case Kind::Skipped: return "Skipped";
        case Kind::Noted: return "Noted";
        case Kind::Failed: return "Failed(" + text + ")";
    }
    // This is reached only by a Kind value outside the listed enumerators.
    return {};
}

}  // namespace qelva::core
