#include "host/driver/drive_flow.hpp"

#include "engine/core/hex.hpp"

namespace qelva::host {

namespace {

using nlohmann::json;

// What the driver hands back to the flow after one step.
struct Reply {
    std::string event;
    Bytes bytes;
    std::string error_text;
};

std::expected<json, std::string> parse(const std::expected<std::string, std::string>& text) {
    if (!text) return std::unexpected(text.error());
    json value = json::parse(*text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::unexpected("engine returned no JSON object: " + *text);
    return value;
}

// A configuration-mode request (function 0x46, 58 bytes) carries the
// device's configuration password in bytes 48 to 55. The trace log is kept
// and may be saved to a file, so those bytes appear as "**", the capture
// texts' mark for a byte whose value was not recorded.
std::string logged_request(std::span<const std::uint8_t> request) {
    std::string text = core::hex_text(request);
    if (request.size() == 58 && request[1] == 0x46) {
        for (std::size_t i = 48; i < 56; ++i) text.replace(3 * i, 2, "**");
    }
    return text;
}

std::string malformed(const json& step) { return "malformed step: " + step.dump(); }

std::expected<std::uint32_t, std::string> number(const json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu) {
        return std::unexpected(malformed(step));
    }
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

std::expected<bool, std::string> flag(const json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end() || !it->is_boolean()) return std::unexpected(malformed(step));
    return it->get<bool>();
}

std::expected<std::string, std::string> text(const json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end() || !it->is_string()) return std::unexpected(malformed(step));
    return it->get<std::string>();
}

std::expected<Bytes, std::string> bytes(const json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end() || !it->is_array()) return std::unexpected(malformed(step));
    Bytes out;
    out.reserve(it->size());
    for (const json& b : *it) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 0xFF) return std::unexpected(malformed(step));
        out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    return out;
}

// Carries one step out. The outer error stops the driver (a step it cannot
// read); a failure of the link, the wait or the backup target is the reply
// "failed" with the error's text.
std::expected<Reply, std::string> carry_out(const json& step, api::Flow& flow, Link& link, TraceLog& log,
                                            const BackupTarget& backup, const Clock& clock, StepTiming& timing) {
    const auto failed = [](std::string text) { return Reply{"failed", {}, std::move(text)}; };
    const auto what = text(step, "do");
    if (!what) return std::unexpected(what.error());
    timing.step = *what;

    if (*what == "open") {
        const auto baud = number(step, "baud");
        const auto rts = flag(step, "rts");
        const auto dtr = flag(step, "dtr");
        if (!baud || !rts || !dtr) return std::unexpected(malformed(step));
        log.restart();
        timing.baud = *baud;
        if (auto opened = link.open(*baud, *rts, *dtr); !opened) return failed(opened.error());
        return Reply{"opened", {}, {}};
    }
    if (*what == "discard") {
        auto thrown = link.discard();
        if (!thrown) return failed(thrown.error());
        if (!thrown->empty()) {
            log.note("discarded after open: " + core::hex_text(*thrown));
            log.add_discarded(std::move(*thrown));
        }
        return Reply{"discarded", {}, {}};
    }
    if (*what == "transact") {
        const auto request = bytes(step, "bytes");
        const auto timeout = number(step, "timeoutMs");
        if (!request || !timeout) return std::unexpected(malformed(step));
        const std::string sent_at = log.time_of_day();
        const auto started = clock.monotonic();
        const ExpectedLen expected_len = [&flow](std::span<const std::uint8_t> got) { return flow.expectedLen(got); };
        timing.request_bytes = request->size();
        timing.timeout_ms = *timeout;
        auto answer = link.transact(*request, expected_len, *timeout);
        if (!answer) return failed(answer.error());
        timing.answer_bytes = answer->size();
        timing.expected_bytes = flow.expectedLen(*answer);
        const std::chrono::duration<double, std::milli> took = clock.monotonic() - started;
        const std::size_t head = std::min<std::size_t>(request->size(), 4);
        log.add_timing({core::hex_text(std::span(request->data(), head)), answer->size(), took.count()});
        log.add_line(sent_at + " TX " + logged_request(*request));
        log.add_line(log.time_of_day() + " RX " + core::hex_text(*answer) + "  [" + std::to_string(answer->size()) +
                     " B]");
        return Reply{"received", std::move(*answer), {}};
    }
    if (*what == "sleep") {
        const auto ms = number(step, "ms");
        if (!ms) return std::unexpected(ms.error());
        timing.sleep_ms = *ms;
        if (!link.instant()) clock.sleep(std::chrono::milliseconds(*ms));
        return Reply{"slept", {}, {}};
    }
    if (*what == "saveBackup") {
        const auto name = text(step, "name");
        const auto content = bytes(step, "bytes");
        if (!name || !content) return std::unexpected(malformed(step));
        if (std::holds_alternative<SkipBackup>(backup)) return Reply{"skipped", {}, {}};
        const auto* store = std::get_if<StoreBackup>(&backup);
        if (!store || !*store) return failed("no backup target given");
        if (auto stored = (*store)(*name, *content); !stored) return failed(stored.error());
        log.note("backup saved: " + *name + " (" + std::to_string(content->size()) + " B)");
        return Reply{"saved", {}, {}};
    }
    if (*what == "note") {
        const auto line = text(step, "text");
        if (!line) return std::unexpected(line.error());
        log.note(*line);
        return Reply{"noted", {}, {}};
    }
    // A step this driver does not know: the engine refuses the empty event.
    return Reply{};
}

}  // namespace

Outcome outcome_of_done(const json& done) {
    const auto error = done.find("error");
    if (error == done.end()) {
        const auto ok = done.find("ok");
        return ok == done.end() ? json(nullptr) : *ok;
    }
    FlowFailure failure;
    failure.error = error->is_string() ? error->get<std::string>() : error->dump();
    const auto code = done.find("code");
    failure.code = code != done.end() && code->is_string() ? code->get<std::string>() : "unknown";
    const auto state = done.find("state");
    if (state != done.end() && state->is_string() && !state->get<std::string>().empty()) {
        failure.state = state->get<std::string>();
    }
    return std::unexpected(std::move(failure));
}

json outcome_json(const Outcome& outcome) {
    if (outcome) return {{"ok", *outcome}};
    json out{{"error", outcome.error().error}, {"code", outcome.error().code}};
    if (outcome.error().state) out["state"] = *outcome.error().state;
    return out;
}

std::expected<Outcome, std::string> drive_flow(api::Flow& flow, Link& link, TraceLog& log, const BackupTarget& backup,
                                               const Clock& clock) {
    auto current = parse(flow.start());
    while (true) {
        if (!current) return std::unexpected(current.error());
        if (current->contains("done")) return outcome_of_done(*current);
        StepTiming timing;
        const auto started = clock.monotonic();
        auto reply = carry_out(*current, flow, link, log, backup, clock, timing);
        if (!reply) return std::unexpected(reply.error());
        timing.ms = std::chrono::duration<double, std::milli>(clock.monotonic() - started).count();
        timing.failed = reply->event == "failed";
        log.add_step(std::move(timing));
        current = parse(flow.resume(reply->event, reply->bytes, reply->error_text));
    }
}

}  // namespace qelva::host
