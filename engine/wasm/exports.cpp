// The engine as a WebAssembly module: the C interface the page's binding
// calls (ui/src/engine/abi.ts is its other half). Only numbers cross: the
// page copies its inputs into memory it allocated here, and every text or
// byte result is left in one result buffer, valid until the next call.
//
// Handles are 0 for "none"; a call that returns 0 or a non-zero status
// leaves the refusal's message in the result buffer.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/api/engine.hpp"
#include "engine/wasm/handles.hpp"
#include "engine/wasm/step_protocol.hpp"

// Marks a function extern "C" and exports it from the module under its own name, so the page can
// look it up by that name.
#define QELVA_EXPORT(name) extern "C" __attribute__((export_name(#name))) 

namespace qelva::wasm {
namespace {

// A single static buffer shared by every export; each call that sets it overwrites the previous
// result.
std::string& result() {
    static std::string buffer;
    return buffer;
}

void set_result(std::string_view text) { result().assign(text.data(), text.size()); }
void set_result(std::span<const std::uint8_t> bytes) {
    // Bytes are stored as a std::string, so zero bytes inside an answer keep their place and the
    // length stays exact.
    result().assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string_view text(const std::uint8_t* ptr, std::uint32_t len) {
    // A zero length never touches ptr, so the page may pass any pointer, even 0, for empty input.
    return len == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(ptr), len);
}
std::span<const std::uint8_t> bytes(const std::uint8_t* ptr, std::uint32_t len) {
    return len == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(ptr, len);
}
// has tells an absent value (has == 0) apart from an empty text, which len 0 alone cannot do.
std::optional<std::string_view> maybe_text(const std::uint8_t* ptr, std::uint32_t len, std::uint32_t has) {
    if (has == 0) return std::nullopt;
    return text(ptr, len);
}

// Each object kind has its own static table with its own tag; what the tag does lies in Handles.
Handles<api::Flow, 1>& flow_table() {
    static Handles<api::Flow, 1> table;
    return table;
}
Handles<api::WritePlan, 2>& plan_table() {
    static Handles<api::WritePlan, 2> table;
    return table;
}
Handles<sim::Sim, 3>& sim_table() {
    static Handles<sim::Sim, 3> table;
    return table;
}

template <class T, std::uint32_t Tag>
std::uint32_t keep(Handles<T, Tag>& table, std::expected<T, std::string>&& made) {
    if (!made) {
        set_result(made.error());
        return 0;
    }
    const std::uint32_t handle = table.add(std::make_unique<T>(std::move(*made)));
    set_result(handle ? std::string_view() : std::string_view("too many engine objects in use"));
    return handle;
}

// 0 with the step or done text, 1 with the refusal's message.
std::uint32_t answer(std::expected<std::string, std::string>&& step) {
    // The same buffer holds either text, so the status alone tells the page which one it got.
    set_result(step ? *step : step.error());
    return step ? 0 : 1;
}

constexpr std::string_view unknown_flow = "unknown flow handle";

// The date a Modbus device records with its configuration, in the sizes it
// takes; otherwise false with the refusal in the result buffer.
bool date_fits(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
    // Day and month must fit one byte and year two, because they are narrowed to those types
    // afterwards; for example, year 70000 leaves "date out of range: 1.2.70000".
    if (day <= 0xFF && month <= 0xFF && year <= 0xFFFF) return true;
    set_result("date out of range: " + std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year));
    return false;
}

}  // namespace
}  // namespace qelva::wasm

namespace api = qelva::api;
namespace sim = qelva::sim;
using namespace qelva::wasm;
using Ptr = const std::uint8_t*;

// A zero size is asked as one byte, so even empty input gets a block of its own rather than
// whatever malloc(0) returns.
QELVA_EXPORT(qelva_alloc) void* qelva_alloc(std::uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
// The size argument is ignored; free needs only the pointer.
QELVA_EXPORT(qelva_dealloc) void qelva_dealloc(void* ptr, std::uint32_t) { std::free(ptr); }
// The pointer and length describe the buffer as the last call left it; the page must copy the
// bytes out before its next call.
QELVA_EXPORT(qelva_result_ptr) const char* qelva_result_ptr() { return result().data(); }
QELVA_EXPORT(qelva_result_len) std::uint32_t qelva_result_len() {
    return static_cast<std::uint32_t>(result().size());
}

QELVA_EXPORT(qelva_flow_identify) std::uint32_t qelva_flow_identify(Ptr dev, std::uint32_t dev_len, std::uint32_t has_dev) {
    return keep(flow_table(), api::identify(maybe_text(dev, dev_len, has_dev)));
}

QELVA_EXPORT(qelva_flow_read)
std::uint32_t qelva_flow_read(Ptr dev, std::uint32_t dev_len, std::uint32_t has_dev, std::uint32_t with_secrets) {
    return keep(flow_table(), api::read(maybe_text(dev, dev_len, has_dev), with_secrets != 0));
}

QELVA_EXPORT(qelva_flow_read_live)
std::uint32_t qelva_flow_read_live(Ptr dev, std::uint32_t dev_len, Ptr config, std::uint32_t config_len,
                                   std::uint32_t has_config) {
    return keep(flow_table(), api::readLive(text(dev, dev_len), maybe_text(config, config_len, has_config)));
}

QELVA_EXPORT(qelva_flow_prepare_write)
std::uint32_t qelva_flow_prepare_write(Ptr dev, std::uint32_t dev_len, Ptr block, std::uint32_t block_len, Ptr sets,
                                       std::uint32_t sets_len, Ptr tool, std::uint32_t tool_len, std::uint32_t day,
                                       std::uint32_t month, std::uint32_t year) {
    // The date is checked before a flow is built, so an out-of-range date returns 0 with its
    // message and creates no flow.
    if (!date_fits(day, month, year)) return 0;
    return keep(flow_table(), api::prepareWrite(text(dev, dev_len), text(block, block_len), text(sets, sets_len),
                                           text(tool, tool_len), static_cast<std::uint8_t>(day),
                                           static_cast<std::uint8_t>(month), static_cast<std::uint16_t>(year)));
}

// The planning flow of a restore: the backup's file name, its block when
// the name does not say it (has_block 0: none), and its bytes.
QELVA_EXPORT(qelva_flow_prepare_restore)
std::uint32_t qelva_flow_prepare_restore(Ptr dev, std::uint32_t dev_len, Ptr file, std::uint32_t file_len, Ptr block,
                                         std::uint32_t block_len, std::uint32_t has_block, Ptr data,
                                         std::uint32_t data_len, Ptr tool, std::uint32_t tool_len, std::uint32_t day,
                                         std::uint32_t month, std::uint32_t year) {
    if (!date_fits(day, month, year)) return 0;
    return keep(flow_table(),
                api::prepareRestore(text(dev, dev_len), text(file, file_len), maybe_text(block, block_len, has_block),
                                    bytes(data, data_len), text(tool, tool_len), static_cast<std::uint8_t>(day),
                                    static_cast<std::uint8_t>(month), static_cast<std::uint16_t>(year)));
}

// The commit flow works on its own copy: the plan stays usable and may be
// committed again.
QELVA_EXPORT(qelva_flow_commit_write) std::uint32_t qelva_flow_commit_write(std::uint32_t plan) {
    const api::WritePlan* p = plan_table().get(plan);
    if (!p) {
        set_result("unknown write plan handle");
        return 0;
    }
    // commitWrite returns a Flow rather than an expected, so it is wrapped in one to share keep's
    // storing and messages.
    return keep(flow_table(), std::expected<api::Flow, std::string>(api::commitWrite(*p)));
}

QELVA_EXPORT(qelva_flow_start) std::uint32_t qelva_flow_start(std::uint32_t flow) {
    api::Flow* f = flow_table().get(flow);
    // An unknown handle is answered like a refusal: status 1 with the message.
    if (!f) return answer(std::unexpected(std::string(unknown_flow)));
    return answer(start_json(*f));
}

QELVA_EXPORT(qelva_flow_resume)
std::uint32_t qelva_flow_resume(std::uint32_t flow, Ptr ev, std::uint32_t ev_len, Ptr data, std::uint32_t data_len,
                                Ptr err, std::uint32_t err_len) {
    api::Flow* f = flow_table().get(flow);
    if (!f) return answer(std::unexpected(std::string(unknown_flow)));
    return answer(resume_json(*f, text(ev, ev_len), bytes(data, data_len), text(err, err_len)));
}

QELVA_EXPORT(qelva_flow_expected_len)
std::uint32_t qelva_flow_expected_len(std::uint32_t flow, Ptr data, std::uint32_t data_len) {
    const api::Flow* f = flow_table().get(flow);
    // An unknown flow gives 0 and leaves the result buffer as it was.
    if (!f) return 0;
    const std::size_t n = f->expectedLen(bytes(data, data_len));
    // Clamps the size_t count to the 32-bit return, so anything larger reads as 0xFFFFFFFF.
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

QELVA_EXPORT(qelva_flow_take_plan) std::uint32_t qelva_flow_take_plan(std::uint32_t flow) {
    api::Flow* f = flow_table().get(flow);
    if (!f) return 0;
    // A flow without a plan gives 0 and sets no message; a taken plan moves into the plan table
    // under a handle of its own.
    auto plan = f->takePlan();
    if (!plan) return 0;
    return plan_table().add(std::make_unique<api::WritePlan>(std::move(*plan)));
}

// Removing an unknown or 0 handle is passed to Handles::remove as it is.
QELVA_EXPORT(qelva_flow_free) void qelva_flow_free(std::uint32_t flow) { flow_table().remove(flow); }

QELVA_EXPORT(qelva_plan_json) void qelva_plan_json(std::uint32_t plan) {
    const api::WritePlan* p = plan_table().get(plan);
    // An unknown plan leaves an empty text rather than a message.
    set_result(p ? p->json() : std::string());
}

QELVA_EXPORT(qelva_plan_free) void qelva_plan_free(std::uint32_t plan) { plan_table().remove(plan); }

QELVA_EXPORT(qelva_sim_new) std::uint32_t qelva_sim_new(Ptr capture, std::uint32_t capture_len) {
    // A refused capture leaves the parser's message, "RX without TX" or "hex byte", through keep.
    return keep(sim_table(), api::makeSim(text(capture, capture_len)));
}

QELVA_EXPORT(qelva_sim_handle) void qelva_sim_handle(std::uint32_t sim, Ptr request, std::uint32_t request_len) {
    sim::Sim* s = sim_table().get(sim);
    if (!s) {
        // An unknown simulator answers with nothing, the same as a request it does not understand.
        set_result(std::string_view());
        return;
    }
    // The answer vector lives only until the end of this statement, so set_result copies it into
    // the buffer first.
    set_result(std::span<const std::uint8_t>(s->handle(bytes(request, request_len))));
}

QELVA_EXPORT(qelva_sim_free) void qelva_sim_free(std::uint32_t sim) { sim_table().remove(sim); }

QELVA_EXPORT(qelva_device_description) std::uint32_t qelva_device_description(Ptr id, std::uint32_t id_len) {
    auto description = api::deviceDescription(text(id, id_len));
    // Returns 1 with the description's text, or 0 with an empty result and no message.
    set_result(description.value_or(std::string_view()));
    return description ? 1 : 0;
}

// There is no status here; the result buffer always holds the text.
QELVA_EXPORT(qelva_factory_devices) void qelva_factory_devices() { set_result(api::factoryDevices()); }

QELVA_EXPORT(qelva_factory_config)
std::uint32_t qelva_factory_config(Ptr dev, std::uint32_t dev_len, Ptr var, std::uint32_t var_len,
                                   std::uint32_t has_var) {
    // An absent variant (has_var 0) is passed as no value, not as an empty text.
    return answer(api::factoryConfig(text(dev, dev_len), maybe_text(var, var_len, has_var)));
}

// The configuration rules: JSON texts in, the result's text out with 0, or the
// refusal's message with 1.
QELVA_EXPORT(qelva_param_fields) std::uint32_t qelva_param_fields(Ptr doc, std::uint32_t doc_len) {
    return answer(api::paramFields(text(doc, doc_len)));
}

QELVA_EXPORT(qelva_edits_from_file)
std::uint32_t qelva_edits_from_file(Ptr doc, std::uint32_t doc_len, Ptr file, std::uint32_t file_len) {
    return answer(api::editsFromFile(text(doc, doc_len), text(file, file_len)));
}

QELVA_EXPORT(qelva_write_steps)
std::uint32_t qelva_write_steps(Ptr doc, std::uint32_t doc_len, Ptr edits, std::uint32_t edits_len, Ptr lang,
                                std::uint32_t lang_len) {
    return answer(api::writeSteps(text(doc, doc_len), text(edits, edits_len), text(lang, lang_len)));
}

QELVA_EXPORT(qelva_range_problems)
std::uint32_t qelva_range_problems(Ptr doc, std::uint32_t doc_len, Ptr edits, std::uint32_t edits_len, Ptr lang,
                                   std::uint32_t lang_len) {
    return answer(api::rangeProblems(text(doc, doc_len), text(edits, edits_len), text(lang, lang_len)));
}

QELVA_EXPORT(qelva_field_limits)
std::uint32_t qelva_field_limits(Ptr doc, std::uint32_t doc_len, Ptr edits, std::uint32_t edits_len) {
    return answer(api::fieldLimits(text(doc, doc_len), text(edits, edits_len)));
}

QELVA_EXPORT(qelva_apply_steps)
std::uint32_t qelva_apply_steps(Ptr doc, std::uint32_t doc_len, Ptr steps, std::uint32_t steps_len) {
    return answer(api::applySteps(text(doc, doc_len), text(steps, steps_len)));
}

// Numbers in the language: the display form's text, or the typed number's
// JSON, with 0; the refusal's message with 1.
QELVA_EXPORT(qelva_display_number)
std::uint32_t qelva_display_number(Ptr lang, std::uint32_t lang_len, double n, double divisor) {
    // The divisor is passed on unchanged with the number.
    return answer(api::displayNumber(text(lang, lang_len), n, divisor));
}

QELVA_EXPORT(qelva_parse_entry)
std::uint32_t qelva_parse_entry(Ptr lang, std::uint32_t lang_len, Ptr entry, std::uint32_t entry_len, double divisor) {
    return answer(api::parseEntry(text(lang, lang_len), text(entry, entry_len), divisor));
}

QELVA_EXPORT(qelva_live_view)
std::uint32_t qelva_live_view(Ptr snapshot, std::uint32_t snapshot_len, Ptr lang, std::uint32_t lang_len) {
    return answer(api::liveView(text(snapshot, snapshot_len), text(lang, lang_len)));
}

QELVA_EXPORT(qelva_live_values) std::uint32_t qelva_live_values(Ptr snapshot, std::uint32_t snapshot_len) {
    // Like the other calls here, the answer's status says whether the buffer holds the values'
    // text or the refusal.
    return answer(api::liveValues(text(snapshot, snapshot_len)));
}

QELVA_EXPORT(qelva_device_facts) std::uint32_t qelva_device_facts(Ptr doc, std::uint32_t doc_len) {
    return answer(api::deviceFacts(text(doc, doc_len)));
}

// The records: JSON texts in, the file's text out with 0, or the refusal's
// message with 1.
QELVA_EXPORT(qelva_configuration_report)
std::uint32_t qelva_configuration_report(Ptr doc, std::uint32_t doc_len, Ptr meta, std::uint32_t meta_len) {
    return answer(api::configurationReport(text(doc, doc_len), text(meta, meta_len)));
}

QELVA_EXPORT(qelva_write_record)
std::uint32_t qelva_write_record(Ptr record, std::uint32_t record_len, Ptr meta, std::uint32_t meta_len) {
    return answer(api::writeRecord(text(record, record_len), text(meta, meta_len)));
}

QELVA_EXPORT(qelva_live_csv)
std::uint32_t qelva_live_csv(Ptr snapshot, std::uint32_t snapshot_len, Ptr samples, std::uint32_t samples_len, Ptr lang,
                             std::uint32_t lang_len) {
    return answer(api::liveCsv(text(snapshot, snapshot_len), text(samples, samples_len), text(lang, lang_len)));
}

QELVA_EXPORT(qelva_support_file) std::uint32_t qelva_support_file(Ptr input, std::uint32_t input_len) {
    // A refusal leaves its message with status 1, as with every call that goes through answer.
    return answer(api::supportFile(text(input, input_len)));
}
