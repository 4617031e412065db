// Writes the capture texts of docs/captures/ and the shared table of flow
// cases (engine/flows/tests/cases.json), or checks that the committed files
// are what this program writes now.
//
// Each capture is made the way a technician records one: a simulated device
// is given a plausible memory image (factory data, a configuration with its
// structure CRCs, live values), the real read flow, the live read and the
// read of each write region run against it through the flow driver, and the
// link writes each exchange into a trace log of its own, which is the
// capture: the driver's trace masks the passwords, but a capture of a
// made-up device holds them in clear, so that its simulator knows them. A fixed virtual clock keeps the texts
// byte-stable. The case table then runs identify, read and live read against
// simulators built from those texts, so any engine build (native or
// WebAssembly) can be held to exactly the same results.
//
//   qelva_make_captures write <repository root>
//   qelva_make_captures check <repository root>   (exit 1 when a file differs)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/catalogue.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/flows/flows.hpp"
#include "engine/flows/identify.hpp"
#include "engine/flows/reader.hpp"
#include "engine/sim/sim.hpp"
#include "host/driver/drive_flow.hpp"
#include "host/driver/sim_link.hpp"
#include "engine/api/engine.hpp"

namespace {

using namespace qelva;
using namespace std::chrono_literals;
using nlohmann::json;
using Values = std::vector<std::pair<std::string, std::string>>;

// Every failure while building images, recording or running rules ends here with exit status 2,
// which keeps it apart from the status 1 that check mode returns for stale files. All outputs are
// computed before the first write, so a failure leaves the repository untouched.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "qelva_make_captures: " << message << "\n";
    std::exit(2);
}

// --- memory images --------------------------------------------------------

const devices::PrDevice& pr_device(std::string_view id) {
    // Looks the id up in the catalogue of PR devices. A missing id stops the program instead of
    // returning null, so callers can dereference the result directly.
    const auto* device = devices::by_id(id);
    if (!device) fail("no device " + std::string(id));
    return *device;
}

const devices::ModbusDevice& modbus_device(std::string_view id) {
    // Same lookup as pr_device, but in the Modbus catalogue.
    const auto* device = devices::modbus_by_id(id);
    if (!device) fail("no device " + std::string(id));
    return *device;
}

// The block's defaults, then `values` (field id, text as the encoder takes
// it), then the structure CRC.
std::vector<std::uint8_t> pr_image(const devices::PrBlock& block, const Values& values) {
    // The image starts from zeros, so bytes that no default or value covers stay zero. The CRC is
    // updated last because it has to cover the bytes the values have just changed.
    std::vector<std::uint8_t> image(block.length, 0);
    if (auto ok = block.apply_defaults(image); !ok) fail(block.id + ": " + ok.error().text());
    for (const auto& [id, text] : values) {
        const devices::PrField* field = block.field(id);
        if (!field) fail(block.id + ": no field " + id);
        // Each field owns kind.size() bytes from its offset, so put sees only that window of the
        // image.
        auto bytes = std::span(image).subspan(field->offset, field->kind.size());
        if (auto ok = devices::put(*field, bytes, text); !ok) fail(block.id + ": " + ok.error().text());
    }
    if (auto ok = block.update_crc(image); !ok) fail(block.id + ": " + ok.error().text());
    return image;
}

void store(sim::Sim& sim, const devices::PrBlock& block, std::span<const std::uint8_t> image) {
    sim.pr().store(block.location, block.address, image);
}

std::vector<std::uint16_t> modbus_image(const devices::ModbusBlock& block, const Values& values) {
    // Modbus images count 16-bit registers, not bytes. Unlike PR images they get no CRC step, and
    // the block itself writes each field.
    std::vector<std::uint16_t> image(block.count, 0);
    if (auto ok = block.apply_defaults(image); !ok) fail(block.id + ": " + ok.error().text());
    for (const auto& [id, text] : values) {
        const devices::ModbusField* field = block.field(id);
        if (!field) fail(block.id + ": no field " + id);
        if (auto ok = block.put(image, *field, text); !ok) fail(block.id + ": " + ok.error().text());
    }
    return image;
}

void store(sim::Sim& sim, const devices::ModbusBlock& block, std::span<const std::uint16_t> image) {
    // Input-table blocks land in the input registers and every other table in the holding
    // registers, so the flows find them under the function they read with.
    const std::uint8_t function = block.table == devices::Table::input ? sim::ModbusSim::input : sim::ModbusSim::holding;
    sim.modbus().store(function, block.start, image);
}

// A simulator with nothing stored. expected_of also uses it as the silent device for cases without
// a capture.
sim::Sim empty_sim() { return sim::Sim(sim::PrSim{}, sim::ModbusSim{}); }

// Erased flash after the configuration in its write page.
void store_region_rest(sim::Sim& sim, const devices::PrBlock& block) {
    if (!block.write) return;
    const auto& region = *block.write;
    // For example, a write region at 0x1000 of length 0x100 around a block at 0x1010 of length
    // 0x60 gets 0x10 bytes of 0xFF before the block and 0x90 after it.
    const std::uint32_t block_end = block.address + block.length;
    const std::uint32_t region_end = region.address + region.length;
    // Each side is checked first so the unsigned subtractions never wrap. A region that starts or
    // ends with the block adds nothing on that side.
    if (region.address < block.address) {
        std::vector<std::uint8_t> before(block.address - region.address, 0xFF);
        sim.pr().store(block.location, region.address, before);
    }
    if (region_end > block_end) {
        std::vector<std::uint8_t> after(region_end - block_end, 0xFF);
        sim.pr().store(block.location, block_end, after);
    }
}

struct Ve3114Options {
    bool damaged_config_crc = false;
};

// Builds matching config and recovery blocks from one set of values, plus factory data,
// hand-filled live data and erased flash around the configuration. The only option corrupts the
// config CRC.
sim::Sim ve3114(Ve3114Options options) {
    const auto& device = pr_device("ve3114");
    sim::Sim sim = empty_sim();
    const Values config = {
        {"inputType", "temp"},   {"tempType", "pt"},     {"ptType", "pt100"},     {"connType", "c_3w"},
        {"tempUnit", "cels"},    {"displayLo", "-500"},  {"displayHi", "1500"},   {"aOutLo", "-500"},
        {"aOutHi", "1500"},      {"outputType", "ao_curr"}, {"iOutRange", "cr4_20"}, {"aOutError", "ao_high"},
        {"tagText", "TT4711"},   {"contrast", "5"},      {"language", "de"},
        {"password", "7319"},
    };
    auto image = pr_image(*device.block("config"), config);
    // The stored CRC as a power loss during a write could leave it.
    if (options.damaged_config_crc) image[0x7E] ^= 0x5A;
    store(sim, *device.block("config"), image);
    // The recovery block is built from the same values but separately, so it keeps a matching CRC
    // even when the config copy was damaged above.
    store(sim, *device.block("recovery"), pr_image(*device.block("recovery"), config));
    store(sim, *device.block("factory"),
          pr_image(*device.block("factory"), {
                                                 {"productDataFile", "3114A0103"},
                                                 {"mainPcb", "3114-01C"},
                                                 {"functionalTestDate", "2023-03-14"},
                                                 {"calibrationDate", "2023-03-14"},
                                                 {"verificationDate", "2023-03-15"},
                                                 {"serialNumber", "230314117"},
                                                 {"mainFirmware", "3114A01.04"},
                                                 {"calibrationSoftware", "CT 5.2.1"},
                                                 {"menuFirmware", "4501 2.11"},
                                                 {"combinedFirmware", "3114C0104"},
                                             }));
    const auto& live = *device.block("dispData");
    // The live block is filled field by field without pr_image. It gets no defaults and no CRC, so
    // bytes outside the listed fields stay zero.
    std::vector<std::uint8_t> display(live.length, 0);
    for (const auto& [id, text] : Values{{"displayValueInt", "215"},
                                         {"percentPv", "3576"},
                                         {"primaryValue", "21.53"},
                                         {"displayValue", "21.5"},
                                         {"relativePv", "0.35765"},
                                         {"outF", "9.7224"},
                                         {"scanCounter", "87"},
                                         {"internalTemp", "284"}}) {
        const devices::PrField* field = live.field(id);
        if (auto ok = devices::put(*field, std::span(display).subspan(field->offset, field->kind.size()), text); !ok) {
            fail("dispData: " + ok.error().text());
        }
    }
    store(sim, live, display);
    // This runs after config is stored and writes only outside the block's own bytes, so the
    // configuration stays as built.
    store_region_rest(sim, *device.block("config"));
    return sim;
}

struct Ra9202Options {
    // The defaults give a two-channel, unlocked device. captures() turns off one of these or turns
    // on the other.
    bool two_channels = true;
    bool sil_locked = false;
};

sim::Sim ra9202(Ra9202Options options) {
    const auto& device = pr_device("ra9202");
    sim::Sim sim = empty_sim();
    // One type value feeds both the factory and the configuration blocks, so the two agree on the
    // channel count.
    const std::string type = options.two_channels ? "b1b" : "b1a";
    store(sim, *device.block("factory"),
          pr_image(*device.block("factory"), {
                                                 {"mainSerNr", options.two_channels ? "2104150387" : "2109220514"},
                                                 {"verificationDate", options.two_channels ? "210415" : "210922"},
                                                 {"calibSwVersion", "3.07"},
                                                 {"productDataFile", "D102"},
                                                 {"hwMainRev", "C1"},
                                                 {"outputFirmVersion", "12"},
                                                 {"deviceNo", "37378"},
                                                 {"deviceType", type},
                                                 {"mainFlashChecksum", "48213"},
                                                 {"calStatus", "OK"},
                                                 {"inOffset", "-12"},
                                                 {"offsetCh1", "3"},
                                                 {"offsetCh2", "-2"},
                                                 {"snsrBrokenLim", "920"},
                                                 {"snsrShortedLim", "85"},
                                                 {"uAperCountCh1", "41"},
                                                 {"uAperCountCh2", "40"},
                                                 {"minSupplyCounts", "612"},
                                                 {"maxSupplyCounts", "845"},
                                                 {"minPowerOscCounts", "301"},
                                                 {"maxPowerOscCounts", "420"},
                                                 {"front4501Type", "0"},
                                             }));
    // Channel 2 settings are added only for the two-channel build, and enableSil only when locked.
    // Recovery and config then get images from this same list.
    Values config = {{"deviceType", type}, {"tagCh1", "LS201"}, {"functionCh1", "direct"}, {"backlight", "7"}};
    if (options.two_channels) {
        config.emplace_back("tagCh2", "LS202");
        config.emplace_back("functionCh2", "inverse");
    }
    if (options.sil_locked) config.emplace_back("enableSil", "true");
    store(sim, *device.block("recovery"), pr_image(*device.block("recovery"), config));
    store(sim, *device.block("config"), pr_image(*device.block("config"), config));
    store_region_rest(sim, *device.block("config"));

    const auto& live = *device.block("dispData");
    std::vector<std::uint8_t> display(live.length, 0);
    // confStatus follows sil_locked so the live data agrees with the configuration's lock. Channel
    // 2's current is added only when that channel exists.
    Values values = {{"confStatus", options.sil_locked ? "LOCK" : "OPEN"},
                     {"outputCh1", "true"},
                     {"currentCh1", "12"},
                     {"above1HzCh1", "false"},
                     {"scanCounter", "203"}};
    if (options.two_channels) values.emplace_back("currentCh2", "3");
    for (const auto& [id, text] : values) {
        const devices::PrField* field = live.field(id);
        if (auto ok = devices::put(*field, std::span(display).subspan(field->offset, field->kind.size()), text); !ok) {
            fail("dispData: " + ok.error().text());
        }
    }
    store(sim, live, display);
    return sim;
}

sim::Sim rozoviz() {
    const auto& device = modbus_device("rozOviz");
    sim::Sim sim = empty_sim();
    // Uses the catalogue's slave address, so the simulator and the device description agree on it.
    sim.modbus().set_slave(device.slave);
    store(sim, *device.block("config"),
          modbus_image(*device.block("config"), {
                                                    {"dampingFactor", "5"},
                                                    {"alarmTrip", "18.5"},
                                                    {"alarmHysteresis", "0.5"},
                                                    {"alarmTripDelay", "2"},
                                                }));
    store(sim, *device.block("info"),
          modbus_image(*device.block("info"), {
                                                  {"lastConfigDate", "0C 06 07 E8"},
                                                  {"configuredBy", "Instandhaltung Halle 3"},
                                                  {"initials", "MKR"},
                                                  {"deviceTag", "FT-2041"},
                                                  {"userReference", "Kuehlwasser Vorlauf"},
                                              }));
    // The identity block holds the three passwords as plain text, and the capture keeps them
    // readable because TimedLink records exchanges unmasked.
    store(sim, *device.block("identity"),
          modbus_image(*device.block("identity"), {
                                                      {"unitType", "ROVORU-ZO-ZI-ZU-RE"},
                                                      {"serialNumber", "2207A0153381"},
                                                      {"configurationPassword", "7392"},
                                                      {"calibrationPassword", "C418"},
                                                      {"factoryPassword", "F0A9"},
                                                      {"softwareRevision", "1.07"},
                                                      {"hardwareRevision", "B3"},
                                                  }));
    // Fields with unknown ids are given as raw byte text, the same way lastConfigDate is given
    // above.
    store(sim, *device.block("process"),
          modbus_image(*device.block("process"), {
                                                     {"unknown0", "00 00 00 01"},
                                                     {"inputValue", "12.48"},
                                                     {"unknown4", "00 00"},
                                                     {"outputValue", "12.48"},
                                                     {"cjcTemperature", "24.37"},
                                                     {"alarmStatus", "0"},
                                                 }));
    return sim;
}

// --- recording ---------------------------------------------------------------

// Virtual time: starts at a fixed time of day and moves by the time a real
// line would take (sleeps, and every exchange by its bytes at the baud rate
// plus the device's turnaround), so the time stamps look as recorded.
struct VirtualClock {
    // A fixed start means every run stamps the same times, which the byte-for-byte comparison in
    // main relies on.
    std::chrono::nanoseconds now = 9h + 14min + 2s + 118ms;

    // The three callables read the time in milliseconds, read it in nanoseconds, and sleep by
    // adding to now instead of waiting. They capture this, so the VirtualClock must outlive every
    // Clock copy; record declares it before the logs and the link that hold one.
    host::Clock clock() {
        return {[this] { return std::chrono::duration_cast<std::chrono::milliseconds>(now); },
                [this] { return now; }, [this](std::chrono::milliseconds ms) { now += ms; }};
    }
};

// Records every exchange in clear into `capture`, whose lines restart at
// every open like the driver's.
class TimedLink : public host::SimLink {
public:
    // Takes the simulator by value. The clock and the capture are references and must outlive the
    // link.
    TimedLink(sim::Sim sim, VirtualClock& clock, host::TraceLog& capture)
        : SimLink(std::move(sim)), clock_(clock), capture_(capture) {}

    bool instant() const override { return false; }
    std::expected<void, std::string> open(std::uint32_t baud, bool rts, bool dtr) override {
        // Kept for timing the exchanges. Until the first open it stays at 9600.
        baud_ = baud;
        capture_.restart();
        return SimLink::open(baud, rts, dtr);
    }
    std::expected<host::Bytes, std::string> transact(std::span<const std::uint8_t> request,
                                                     const host::ExpectedLen& expected_len,
                                                     std::uint32_t timeout_ms) override {
        // The time stamp is taken before the clock moves, so each line shows when the request went
        // out.
        const std::string sent_at = capture_.time_of_day();
        auto answer = SimLink::transact(request, expected_len, timeout_ms);
        // An empty answer means the device stayed silent, which costs the whole timeout.
        if (answer->empty()) {
            clock_.now += std::chrono::milliseconds(timeout_ms);
        } else {
            // Ten bit times are counted per byte in both directions. For example, 8 bytes out and
            // 12 back at 9600 baud give 200 bits; 200 × 1,000,000 / 9600 = 20833 µs, plus 3 ms,
            // about 23.8 ms.
            const auto bits = (request.size() + answer->size()) * 10;
            clock_.now += std::chrono::microseconds(bits * 1'000'000 / baud_) + 3ms;
        }
        // An empty core::Secrets set leaves the bytes as sent, which lets a simulator built from
        // this text know the passwords.
        capture_.exchange(sent_at, request, *answer, core::Secrets{}, 0);
        return answer;
    }

private:
    VirtualClock& clock_;
    host::TraceLog& capture_;
    std::uint32_t baud_ = 9600;
};

// Reads each writable block's whole write region, as planning a write does,
// so that a simulator built from the capture can plan and commit writes.
core::FlowTask read_write_regions(core::Io io, const devices::PrDevice* device) {
    // Each region is read through pr_area, with the device's max_read_length as the limit on one
    // read. The flow returns null because only the exchanges it leaves in the capture matter.
    flows::Reader reader(io, *device);
    for (const devices::PrBlock& block : device->blocks) {
        if (!block.write) continue;
        QELVA_AWAIT(region, reader.pr_area(block.location, block.write->address, block.write->length,
                                           device->max_read_length));
    }
    co_return json(nullptr);
}

void run(api::Flow& flow, host::Link& link, host::TraceLog& log, const host::Clock& clock) {
    // Failure can come at two levels: the outer error is the driver's own, the inner one is the
    // flow's. Either stops the program, since a capture is only usable from a run that finished.
    auto outcome = host::drive_flow(flow, link, log, host::SkipBackup{}, clock);
    if (!outcome) fail("driver: " + outcome.error());
    if (!*outcome) fail("flow failed: " + outcome->error().message());
}

std::string record(sim::Sim sim, const std::string& device_id) {
    // One virtual clock drives both logs and the link, so the capture's time stamps and the
    // simulated delays share a single timeline.
    VirtualClock time;
    const host::Clock clock = time.clock();
    host::TraceLog capture(clock);
    TimedLink link(std::move(sim), time, capture);
    // The driver's own log is kept apart from the capture and dropped; only the capture's text is
    // returned.
    host::TraceLog log(clock);

    // The simulator lives in the link across all the flows, so each later flow talks to the same
    // device state.
    auto read = api::read(device_id, false);
    if (!read) fail(read.error());
    run(*read, link, log, clock);
    // A fixed gap before the live read keeps the following time stamps deterministic.
    time.now += 850ms;
    auto live = api::readLive(device_id);
    if (!live) fail(live.error());
    run(*live, link, log, clock);
    // The write-region read runs only when the id names a device in the PR catalogue.
    if (const devices::PrDevice* device = devices::by_id(device_id)) {
        api::Flow regions([device](core::Io io) { return read_write_regions(io, device); });
        run(regions, link, log, clock);
    }
    return capture.text();
}

// The file name under docs/captures. It is also the key into main's texts map and the value a
// case's capture field refers to.
struct Capture {
    std::string file;
    std::string device;
    // A factory rather than a simulator, so each call builds fresh state; main calls it once per
    // capture.
    std::function<sim::Sim()> build;
};

std::vector<Capture> captures() {
    // Each entry changes at most one option from its builder's defaults, so each capture differs
    // from its base by one condition.
    return {
        {"ve3114.txt", "ve3114", [] { return ve3114({}); }},
        {"ve3114-bad-crc.txt", "ve3114", [] { return ve3114({.damaged_config_crc = true}); }},
        {"ra9202-2ch.txt", "ra9202", [] { return ra9202({}); }},
        {"ra9202-1ch.txt", "ra9202", [] { return ra9202({.two_channels = false}); }},
        {"ra9202-sil-locked.txt", "ra9202", [] { return ra9202({.sil_locked = true}); }},
        {"rozoviz-password.txt", "rozOviz", [] { return rozoviz(); }},
    };
}

// --- the case table ------------------------------------------------------------

struct Case {
    std::string name;
    std::optional<std::string> capture;  // none: nothing answers
    std::string flow;                    // "identify", "read", "readLive"
    // With no device, the flow scans for one instead of being given a name.
    std::optional<std::string> device;
    // Only the read flow receives this; make_flow ignores it for the others.
    bool with_secrets = false;
};

std::vector<Case> cases() {
    std::vector<Case> table;
    for (const Capture& capture : captures()) {
        // Drops the four characters of the extension, so ve3114-bad-crc.txt becomes
        // ve3114-bad-crc.
        const std::string stem = capture.file.substr(0, capture.file.size() - 4);
        // Five cases per capture give 30 rows for the six captures.
        table.push_back({stem + ": identify by scan", capture.file, "identify", std::nullopt});
        table.push_back({stem + ": identify named", capture.file, "identify", capture.device});
        table.push_back({stem + ": read by scan", capture.file, "read", std::nullopt});
        table.push_back({stem + ": read named with secrets", capture.file, "read", capture.device, true});
        table.push_back({stem + ": live read", capture.file, "readLive", capture.device});
    }
    // Without a capture nothing answers, so these cases check how each flow reports silence.
    table.push_back({"silence: identify by scan", std::nullopt, "identify", std::nullopt});
    table.push_back({"silence: read named", std::nullopt, "read", "ve3114"});
    table.push_back({"silence: live read", std::nullopt, "readLive", "rozOviz"});
    // Mismatches follow: a capture asked for another device, and ids that differ from catalogue
    // ids. ve3115 differs by its last digit, and rozoviz differs from rozOviz only in case.
    table.push_back({"ve3114 asked for ra9202", "ve3114.txt", "read", "ra9202"});
    table.push_back({"ra9202 asked for rozOviz", "ra9202-2ch.txt", "identify", "rozOviz"});
    table.push_back({"unknown device", "ve3114.txt", "identify", "ve3115"});
    table.push_back({"unknown device for the live read", "ve3114.txt", "readLive", "rozoviz"});
    return table;
}

std::expected<api::Flow, std::string> make_flow(const Case& c) {
    // Any flow name other than identify and read means the live read, which takes a device name as
    // a string, so a missing one is passed as empty.
    if (c.flow == "identify") return api::identify(c.device);
    if (c.flow == "read") return api::read(c.device, c.with_secrets);
    return api::readLive(c.device.value_or(""));
}

json expected_of(const Case& c, const std::map<std::string, std::string>& texts) {
    auto flow = make_flow(c);
    // A refusal is recorded with its message and nothing is run, so the table also fixes the
    // refusal texts.
    if (!flow) return {{"refused", flow.error()}};
    sim::Sim sim = empty_sim();
    if (c.capture) {
        // texts holds every capture that main recorded, and each case's capture names one of them,
        // so at finds its key here.
        auto built = sim::Sim::from_capture(texts.at(*c.capture));
        if (!built) fail(*c.capture + ": " + built.error());
        sim = std::move(*built);
    }
    // A plain SimLink and a log without the virtual clock: only the outcome is kept, not the
    // timing or the trace.
    host::SimLink link(std::move(sim));
    host::TraceLog log;
    auto outcome = host::drive_flow(*flow, link, log, host::SkipBackup{});
    if (!outcome) fail(c.name + ": driver: " + outcome.error());
    return host::outcome_json(*outcome);
}

// --- the rules' cases ------------------------------------------------------------
//
// The configuration rules run on documents made from factory settings with
// some fields replaced: {"factory": device, "variant": name or null,
// "fields": {block: {field: value}}}. Each case names the rule and its other
// inputs as the engine's interface takes them.

json factory_ref(std::string device, std::optional<std::string> variant = std::nullopt, json fields = json::object()) {
    // A missing variant is stored as JSON null, which document_of reads back as no variant.
    return {{"factory", device}, {"variant", variant ? json(*variant) : json()}, {"fields", std::move(fields)}};
}

std::string document_of(const json& ref) {
    std::optional<std::string> variant;
    if (ref["variant"].is_string()) variant = ref["variant"].get<std::string>();
    // The factory configuration comes back as JSON text. Each listed field then overwrites or adds
    // blocks[block].fields[id]; for example, config with tagText X sets
    // blocks.config.fields.tagText to X.
    auto text = api::factoryConfig(ref["factory"].get<std::string>(), variant);
    if (!text) fail("factory " + ref.dump() + ": " + text.error());
    json doc = json::parse(*text);
    for (const auto& [block, fields] : ref["fields"].items()) {
        for (const auto& [id, value] : fields.items()) doc["blocks"][block]["fields"][id] = value;
    }
    return doc.dump();
}

std::expected<std::string, std::string> run_rule(const json& c) {
    const std::string rule = c["rule"];
    // A document given as a string is passed through untouched, which lets a case supply one that
    // is not a factory configuration. An object is read as a factory_ref, and the file argument
    // below accepts both forms too.
    const std::string doc = c["document"].is_string() ? c["document"].get<std::string>() : document_of(c["document"]);
    if (rule == "paramFields") return api::paramFields(doc);
    if (rule == "editsFromFile") {
        return api::editsFromFile(doc, c["file"].is_string() ? c["file"].get<std::string>() : document_of(c["file"]));
    }
    // Edits and steps reach the engine as their JSON dump. lang is passed only to the two rules
    // whose calls take it.
    if (rule == "writeSteps") return api::writeSteps(doc, c["edits"].dump(), c["lang"].get<std::string>());
    if (rule == "rangeProblems") return api::rangeProblems(doc, c["edits"].dump(), c["lang"].get<std::string>());
    if (rule == "fieldLimits") return api::fieldLimits(doc, c["edits"].dump());
    if (rule == "applySteps") return api::applySteps(doc, c["steps"].dump());
    if (rule == "deviceFacts") return api::deviceFacts(doc);
    // A misspelt rule name in rule_cases stops the program instead of being recorded as a refusal.
    fail("unknown rule " + rule);
}

std::vector<json> rule_cases() {
    const std::string b2b = "ZADUDI-2DOZ-2OZU-ZAZ";
    // These field sets are merged into factory documents below. reduced copies curr, changes
    // iRange and adds the calibration fields; unknown_range keeps curr but sets iRange's value to
    // null.
    const json curr = {{"inputType", {{"raw", 3}, {"value", "curr"}}}, {"iRange", {{"raw", 0}, {"value", "cr0_20"}}}};
    json reduced = curr;
    reduced.update({{"iRange", {{"raw", 1}, {"value", "cr4_20"}}}, {"useCalib", true}, {"calibRange0", 4000.0},
                    {"calibRange100", 20000.0}});
    json unknown_range = curr;
    unknown_range["iRange"] = {{"raw", 7}, {"value", nullptr}};
    const json ve_changed = {{"aOutLo", 45}, {"tagText", "FT-1"}, {"tempUnit", {{"raw", 1}, {"value", "fahr"}}}};
    const json roz_info = {{"unitAddress", 7}, {"deviceTag", "TT-1"}};
    // Each case is a JSON object holding a name, the rule and the rule's inputs; rule_table adds
    // the expected result to each one.
    return {
        {{"name", "ve3114: parameters of factory settings"}, {"rule", "paramFields"}, {"document", factory_ref("ve3114")}},
        {{"name", "ra9202: parameters of a two-channel variant"}, {"rule", "paramFields"}, {"document", factory_ref("ra9202", b2b)}},
        {{"name", "rozOviz: parameters of factory settings"}, {"rule", "paramFields"}, {"document", factory_ref("rozOviz")}},
        {{"name", "unknown device: no parameters"},
         {"rule", "paramFields"},
         {"document", R"({"device":"ve3115","blocks":{}})"}},
        {{"name", "ve3114: a file's changed values become edits in display units"},
         {"rule", "editsFromFile"},
         {"document", factory_ref("ve3114")},
         {"file", factory_ref("ve3114", {}, {{"config", ve_changed}})}},
        {{"name", "rozOviz: a changed read-only value is skipped"},
         {"rule", "editsFromFile"},
         {"document", factory_ref("rozOviz")},
         {"file", factory_ref("rozOviz", {}, {{"info", roz_info}, {"config", {{"outputLow", 5}}}})}},
        {{"name", "ve3114: a rozOviz file is of another device type"},
         {"rule", "editsFromFile"},
         {"document", factory_ref("ve3114")},
         {"file", factory_ref("rozOviz")}},
        {{"name", "ve3114: a file that is no configuration"},
         {"rule", "editsFromFile"},
         {"document", factory_ref("ve3114")},
         {"file", R"({"device":"ve3114"})"}},
        {{"name", "a number outside its limits is refused in display units"},
         {"rule", "writeSteps"},
         {"document", factory_ref("rozOviz")},
         {"edits", {{"config.outputLow", 3.4}, {"config.outputHigh", 23}}},
         {"lang", "de"}},
        {{"name", "numbers outside their limits, field by field"},
         {"rule", "rangeProblems"},
         {"document", factory_ref("ve3114")},
         {"edits", {{"config.linResHigh", 12000}, {"config.linResLow", 9998}, {"config.aOutLo", -99999}}},
         {"lang", "en"}},
        {{"name", "ve3114: the limits follow the set-up edited: a type K thermocouple's range, a range end's span"},
         {"rule", "fieldLimits"},
         {"document", factory_ref("ve3114")},
         {"edits", {{"config.tempType", "tc"}, {"config.tcType", "tc_k"}, {"config.linResLow", 500}}}},
        {{"name", "ve3114: a new current range derives calibration and display values"},
         {"rule", "writeSteps"},
         {"document", factory_ref("ve3114", {}, {{"config", curr}})},
         {"edits", {{"config.iRange", "cr4_20"}, {"config.aOutLo", 4.5}}},
         {"lang", "en"}},
        {{"name", "ve3114: a reduced range outside the input range is refused"},
         {"rule", "writeSteps"},
         {"document", factory_ref("ve3114", {}, {{"config", reduced}})},
         {"edits", {{"config.calibRange0", 3}}},
         {"lang", "de"}},
        {{"name", "ve3114: an input range the tool does not know is refused"},
         {"rule", "writeSteps"},
         {"document", factory_ref("ve3114", {}, {{"config", unknown_range}})},
         {"edits", {{"config.useCalib", true}}},
         {"lang", "en"}},
        {{"name", "ve3114: an emptied number is refused naming its German label"},
         {"rule", "writeSteps"},
         {"document", factory_ref("ve3114")},
         {"edits", {{"config.tagText", "X"}, {"config.aOutHi", nullptr}}},
         {"lang", "de"}},
        {{"name", "rozOviz: one step per block in description order"},
         {"rule", "writeSteps"},
         {"document", factory_ref("rozOviz")},
         {"edits", {{"info.deviceTag", "PT-7"}, {"config.outputLow", 4.5}, {"config.threeWireSensing", false}}},
         {"lang", "en"}},
        {{"name", "edits that are no values are refused"},
         {"rule", "writeSteps"},
         {"document", factory_ref("rozOviz")},
         {"edits", {{"info.deviceTag", {{"value", "x"}}}}},
         {"lang", "en"}},
        {{"name", "ve3114: steps go into a copy in each field's form"},
         {"rule", "applySteps"},
         {"document", factory_ref("ve3114")},
         {"steps", {{{"block", "config"},
                     {"sets", {{"aOutLo", "45"}, {"inputType", "curr"}, {"outputLimit", "true"}, {"tagText", "AB"}}},
                     {"derived", json::array()}}}}},
        {{"name", "ve3114: a value name the field lacks fails the copy"},
         {"rule", "applySteps"},
         {"document", factory_ref("ve3114")},
         {"steps", {{{"block", "config"}, {"sets", {{"inputType", "steam"}}}, {"derived", json::array()}}}}},
        {{"name", "ra9202: serial, tags and a SIL lock"},
         {"rule", "deviceFacts"},
         {"document", factory_ref("ra9202", b2b,
                                  {{"factory", {{"mainSerNr", " 2104150387 "}}},
                                   {"config", {{"tagCh1", "LS201"}, {"tagCh2", "LS201"}}},
                                   {"dispData", {{"confStatus", "LOCK"}}}})}},
        {{"name", "rozOviz: serial and device tag"},
         {"rule", "deviceFacts"},
         {"document", factory_ref("rozOviz", {}, {{"identity", {{"serialNumber", "2207A0153381"}}}})}},
    };
}

json rule_table() {
    json list = json::array();
    // c is taken by value, so the entry written out is the case itself with expected added.
    for (json c : rule_cases()) {
        auto result = run_rule(c);
        // A successful result is parsed back into JSON, so the table stores structure rather than
        // a string holding JSON.
        c["expected"] = result ? json{{"ok", json::parse(*result)}} : json{{"refused", result.error()}};
        list.push_back(std::move(c));
    }
    return list;
}

std::string case_table(const std::map<std::string, std::string>& texts) {
    json list = json::array();
    for (const Case& c : cases()) {
        // Each row repeats the case's inputs, with nulls for an absent capture or device, next to
        // the outcome that expected_of records.
        list.push_back({
            {"name", c.name},
            {"capture", c.capture ? json(*c.capture) : json(nullptr)},
            {"flow", c.flow},
            {"device", c.device ? json(*c.device) : json(nullptr)},
            {"withSecrets", c.with_secrets},
            {"expected", expected_of(c, texts)},
        });
    }
    // nlohmann::json keeps object keys sorted by default and dump(1) indents by one space, so the
    // text comes out the same on every run.
    return json{{"captures", "docs/captures"}, {"cases", list}, {"rules", rule_table()}}.dump(1) + "\n";
}

std::optional<std::string> read_file(const std::string& path) {
    // Binary mode keeps the bytes exact, so line endings cannot differ from what is written. A
    // missing file gives nullopt, which check counts as differing.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments are required, and the first must be write or check. Anything else
    // exits with 2, the same status as fail.
    if (argc != 3 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "check")) {
        std::cerr << "usage: qelva_make_captures write|check <repository root>\n";
        return 2;
    }
    const bool check = std::string(argv[1]) == "check";
    const std::string root = argv[2];

    // Each capture's text is recorded once and used twice: it is written to docs/captures and fed
    // to the simulators of the case table, so the table matches these captures.
    std::map<std::string, std::string> texts;  // file name -> capture text
    std::vector<std::pair<std::string, std::string>> outputs;  // path -> text
    for (const Capture& capture : captures()) {
        texts[capture.file] = record(capture.build(), capture.device);
        outputs.emplace_back(root + "/docs/captures/" + capture.file, texts[capture.file]);
    }
    // The case table is built only after every capture exists, since its cases replay them.
    outputs.emplace_back(root + "/engine/flows/tests/cases.json", case_table(texts));

    int differing = 0;
    for (const auto& [path, text] : outputs) {
        if (check) {
            // A file that is missing or differs in any byte is reported. Checking goes on, so
            // every stale file is listed before the exit with status 1.
            if (read_file(path) != text) {
                std::cerr << path << " differs from what qelva_make_captures writes; run scripts/make-captures.sh\n";
                ++differing;
            }
            continue;
        }
        // Write mode replaces each file whole. std::ofstream does not create directories, so
        // docs/captures and engine/flows/tests must already exist.
        std::ofstream out(path, std::ios::binary);
        out << text;
        // The stream is checked after writing, which covers both a failed open and a failed write.
        if (!out) fail("cannot write " + path);
        std::cout << path << "\n";
    }
    // Write mode leaves differing at zero, so the program returns 1 only in check mode with a
    // stale or missing file.
    return differing ? 1 : 0;
}
