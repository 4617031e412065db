#pragma once
// Runs an engine flow against a simulated device and, at chosen transact
// steps, makes the line or the device misbehave. Each fault says whether the
// simulator took the request, so its memory is what a real device would hold
// after the same mishap: the test compares a flow's verdict with it.
//
// Time is simulated: sleep steps advance the clock, and an exchange that
// gets no answer costs its whole time-out.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/api/flow.hpp"
#include "engine/sim/sim.hpp"

namespace qelva::flows::faults {

enum class Fault {
    fail,          // the link fails before sending: the device never sees the request
    fail_applied,  // the device takes the request, then the link fails
    drop,          // the request is lost: no answer, nothing applied
    drop_applied,  // the device takes the request, its answer is lost
    corrupt_crc,   // the device takes the request, its answer arrives with a broken CRC
    refuse,        // the device refuses without applying: a wrong PR echo, a Modbus
                   // exception 0x04, or "wrong password" for a configuration-mode request
};

inline constexpr Fault all_faults[] = {Fault::fail,         Fault::fail_applied, Fault::drop,
                                       Fault::drop_applied, Fault::corrupt_crc,  Fault::refuse};
const char* fault_name(Fault fault);

struct Exchange {
    std::vector<std::uint8_t> request;
    std::uint64_t at_ms;  // simulated time when it was sent
};

struct FlowRun {
    nlohmann::json done;                 // the done object
    std::vector<nlohmann::json> steps;   // every step the flow asked for
    std::vector<std::string> notes;
    std::vector<Exchange> exchanges;
    std::vector<std::vector<std::uint8_t>> backups;

    bool ok() const { return done.contains("ok"); }
    std::string code() const { return done.value("code", ""); }
    std::string error() const { return done.value("error", ""); }
    std::string state() const { return done.value("state", ""); }
    // The steps' "do" names in order: "open", "transact", ...
    std::vector<std::string> kinds() const;
    bool has_step(const std::string& kind) const;
};

class FaultDriver {
public:
    explicit FaultDriver(sim::Sim& sim) : sim_(&sim) {}

    // The transact step with this index (from 0, counted within one run) meets `fault`.
    FaultDriver& inject(std::size_t transact, Fault fault) {
        faults_[transact] = fault;
        return *this;
    }
    // How the host answers saveBackup: "saved", "skipped" or "failed" (with `text`).
    FaultDriver& backup(std::string event, std::string text = {}) {
        backup_event_ = std::move(event);
        backup_text_ = std::move(text);
        return *this;
    }
    // Called before each transact with its index, so a test can change the
    // device between steps.
    FaultDriver& before_transact(std::function<void(std::size_t, sim::Sim&)> hook) {
        hook_ = std::move(hook);
        return *this;
    }

    FlowRun run(api::Flow& flow);

private:
    std::vector<std::uint8_t> answer(std::size_t index, std::span<const std::uint8_t> request, bool& failed);

    sim::Sim* sim_;
    std::map<std::size_t, Fault> faults_;
    std::string backup_event_ = "saved";
    std::string backup_text_;
    std::function<void(std::size_t, sim::Sim&)> hook_;
    std::uint64_t now_ms_ = 0;
};

}  // namespace qelva::flows::faults
