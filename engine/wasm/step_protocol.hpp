#pragma once
// The step protocol as JSON text: the form in which a flow talks to the page.
// Each step and the done object leave the WebAssembly module as compact JSON
// with sorted keys; each reply enters it as an event name with the answer
// bytes and a failure text. Native hosts use api::Flow with the engine's own
// types and never come here.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/api/flow.hpp"

namespace qelva::wasm {

// The first step, or the done object, as JSON text.
std::expected<std::string, std::string> start_json(api::Flow& flow);

// Hands the reply named by `event` ("opened", "discarded", "received" with
// `bytes`, "slept", "saved", "skipped", "noted", "failed" with `error_text`)
// to the waiting step; the next step or the done object as JSON text. An
// event outside the protocol is refused with "unknown reply '{event}'" before
// the flow sees it, so the flow still waits for the same step.
std::expected<std::string, std::string> resume_json(api::Flow& flow, std::string_view event,
                                                    std::span<const std::uint8_t> bytes, std::string_view error_text);

}  // namespace qelva::wasm
