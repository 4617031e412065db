#pragma once
// The flows the engine offers for reading: what Flow.identify, Flow.read and
// Flow.readLive run. Each is a whole flow: it ends with the done object's
// value (see the result shapes below) or with the FlowError it failed with.
// The candidates come from `candidates` (identify.hpp); the devices they
// refer to must outlive the flow.
#include <nlohmann/json.hpp>

#include "engine/core/session.hpp"
#include "engine/flows/dev.hpp"

namespace qelva::flows {

// Identifies the device. A PR device also has its identification block read
// for the variant: {"device", "deviceNo", "variant"}; a Modbus device gives
// {"device", "name"}.
core::FlowTask identify_flow(core::Io io, Candidates candidates);

// Identifies the device and reads every block: the configuration document
// with "retries".
core::FlowTask read_flow(core::Io io, Candidates candidates, bool with_secrets);

// Reads the live blocks of `dev` on a line an earlier identification opened:
// no open step, no identification, no secrets. `config` is the device's
// configuration document as the caller holds it (null: none): live values
// scaled by a configuration field take it from there.
core::FlowTask read_live_flow(core::Io io, Dev dev, nlohmann::json config = nullptr);

}  // namespace qelva::flows
