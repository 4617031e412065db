#pragma once
// Which bytes of a telegram carry a secret, so that every transact step can
// tell the host what to keep out of its trace log: the fields a description
// marks `secret` (passwords), wherever a read answer or a write request
// carries them; the structure CRC of a block that holds one, since it is
// computed over the secret; and the configuration password of a
// configuration-mode request. A frame that carries any of them has its own
// CRC named too: a CRC over a four-digit password gives it away to anyone
// who tries all 10,000 values.
//
// Ranges are against the telegram as sent and the answer as the request
// expects it; a read answer's ranges come with that answer's head and length,
// so that a driver masks an answer of any other shape by the rule of
// core::masked_answer_bytes.
#include "engine/core/modbus_rtu.hpp"
#include "engine/core/pr.hpp"
#include "engine/core/step.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::flows {

// The answer to a PR read.
core::Secrets secrets_of(const devices::PrDevice& device, const pr::ReadRequest& request);
// A PR write request; its answer repeats only the header.
core::Secrets secrets_of(const devices::PrDevice& device, const pr::WriteRequest& request);
// The answer to a Modbus register read.
core::Secrets secrets_of(const devices::ModbusDevice& device, const modbus::ReadRequest& request);
// An FC16 request; its answer repeats only start and count.
core::Secrets secrets_of(const devices::ModbusDevice& device, const modbus::WriteRegistersRequest& request);
// A configuration-mode request: its password.
core::Secrets secrets_of(const modbus::ConfigModeRequest& request);

}  // namespace qelva::flows
