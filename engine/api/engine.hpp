#pragma once
// The engine's whole interface to its host, in one place: the Flow
// constructors, the catalogue and factory operations, the configuration
// rules, the records and the simulator.
// Everything here is what the WebAssembly exports and the native host call;
// anything not declared here is internal to the engine.
//
// A constructor refuses at once what it can see without a device (an unknown
// device id, `sets` that is not an object of texts) and then makes no flow;
// everything else a flow finds arrives in its done object.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/api/config_rules.hpp"
#include "engine/api/flow.hpp"
#include "engine/api/records.hpp"
#include "engine/api/write_flows.hpp"
#include "engine/api/write_plan.hpp"
#include "engine/sim/sim.hpp"

namespace qelva::api {

// Identification; without a device every built-in device is tried.
std::expected<Flow, std::string> identify(std::optional<std::string_view> device);
// Identification, then every block; secrets in clear only on request.
std::expected<Flow, std::string> read(std::optional<std::string_view> device, bool withSecrets);
// The live blocks of a device on a line an identification opened. `config`
// is the device's configuration document as the caller holds it (the text of
// a read result): live values scaled by a configuration field take it from
// there; without it they are scaled by their default. A text that is not a
// JSON object is refused ("config: …").
std::expected<Flow, std::string> readLive(std::string_view device,
                                          std::optional<std::string_view> config = std::nullopt);

// prepareWrite(device, block, sets, tool, day, month, year) and
// commitWrite(plan), which takes a copy of the plan: write_flows.hpp.

// The description file of a built-in device, unchanged; nothing for an id
// that names none (exact comparison).
std::optional<std::string_view> deviceDescription(std::string_view device);
// [{"device","variant"}] as compact text; never fails.
std::string factoryDevices();
// The factory configuration as compact text, or the refusal's message.
std::expected<std::string, std::string> factoryConfig(std::string_view device,
                                                      std::optional<std::string_view> variant);

// The configuration rules (paramFields, editsFromFile, writeSteps,
// applySteps, deviceFacts): config_rules.hpp.

// The records a technician hands over (configurationReport, writeRecord,
// liveCsv, supportFile): records.hpp.

// A simulator of the device a capture text recorded.
std::expected<sim::Sim, std::string> makeSim(std::string_view capture);

}  // namespace qelva::api
