/*
 * Gathers what only the running program knows (its version, build, local date and platform) for
 * the engine's records: the meta block of a report, and the input that support_text fills from a
 * Failure and SupportFacts and passes to records::support_file. failure_of turns a FlowError into
 * the Failure that print_failure shows on standard error. check_new_file refuses an occupied path
 * before any device work, and write_new_file later creates the file through create_private_file.
 */
#include "cli/records_output.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

#include <filesystem>
#include <span>

#include "cli/private_file.hpp"
#include "cli/terminal_text.hpp"
#include "engine/records/live_csv.hpp"
#include "engine/records/support_file.hpp"
#include "qelva_build_id.hpp"

namespace qelva::cli {

using nlohmann::json;

std::string_view program_version() { return QELVA_VERSION; }
std::string_view program_build() { return build::build_id; }

std::string report_date(records::Lang lang, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[96];
    // %b is the C locale's English month; the German date is all numbers.
    const char* format = lang == records::Lang::de ? "%d.%m.%Y, %H:%M:%S %Z" : "%d %b %Y, %H:%M:%S %Z";
    // strftime returns 0 when the text would not fit in the 96 characters, so the date then comes
    // back empty.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

records::ReportMeta report_meta(records::Lang lang, std::time_t when) {
    return records::ReportMeta{lang, std::string(program_version()), std::string(program_build()),
                               report_date(lang, when)};
}

#ifdef _WIN32
// GetVersionEx answers with the version the program declares it knows, not
// the system's; the system's own call tells the truth.
json platform() {
    json out{{"variant", "cli"}, {"os", "Windows"}, {"machine", "x86_64"}};
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto get_version =
        ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // RtlGetVersion returns 0 on success; only then is "release" set, e.g. major 10, minor 0,
    // build 19045 gives "10.0.19045". Otherwise the object has no "release".
    if (get_version != nullptr && get_version(&version) == 0) {
        out["release"] = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
                         "." + std::to_string(version.dwBuildNumber);
    }
    return out;
}
#else
json platform() {
    json out{{"variant", "cli"}};
    utsname name{};
    // If uname fails, the object holds only "variant".
    if (::uname(&name) == 0) {
        out["os"] = name.sysname;
        out["release"] = name.release;
        out["machine"] = name.machine;
    }
    return out;
}
#endif

// Fields follow the step's kind, and "failed" appears only when true: a sleep step gives {"do":
// "sleep", "ms": …, "sleepMs": …}, and only a transact step carries the byte counts.
json step_record_json(const host::StepTiming& step) {
    json out{{"do", step.step}, {"ms", step.ms}};
    if (step.failed) out["failed"] = true;
    if (step.step == "open") out["baud"] = step.baud;
    if (step.step == "sleep") out["sleepMs"] = step.sleep_ms;
    if (step.step == "transact") {
        out["timeoutMs"] = step.timeout_ms;
        out["requestBytes"] = step.request_bytes;
        out["answerBytes"] = step.answer_bytes;
        out["expectedBytes"] = step.expected_bytes;
    }
    return out;
}

std::expected<std::string, std::string> support_text(const Failure& failure, const SupportFacts& facts,
                                                     std::time_t now) {
    records::SupportInput in;
    // The same message fills both "message" and "detail".
    in.problem = {{"code", failure.code}, {"message", failure.message}, {"detail", failure.message}};
    if (failure.state) in.problem["state"] = *failure.state;
    in.document = facts.document;
    in.device = facts.device;
    // Without a trace log the trace is an empty array, never null.
    in.trace = facts.log ? json(facts.log->lines()) : json::array();
    in.steps = facts.runs;
    in.version = program_version();
    in.build = program_build();
    in.platform = platform();
    // iso_utc takes milliseconds, so seconds are scaled: 1700000000 s becomes 1700000000000 ms.
    in.created = records::iso_utc(static_cast<std::int64_t>(now) * 1000);
    return records::support_file(in);
}

std::expected<void, std::string> check_new_file(const std::string& path, std::string_view what) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present. Any error other
    // than "not found" gives file_type::none, which also refuses the path.
    const auto status = std::filesystem::symlink_status(path, error);
    if (status.type() != std::filesystem::file_type::not_found) {
        return std::unexpected(std::string(what) + " " + path + " exists: not overwriting it");
    }
    return {};
}

std::expected<void, std::string> write_new_file(const std::string& path, std::string_view text) {
    // The text's characters are viewed as bytes in place for the private file.
    return create_private_file(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Failure failure_of(const core::FlowError& error) {
    std::optional<std::string> state;
    if (error.state()) state = std::string(error.state()->code_name());
    return {std::string(error.code_name()), error.message(), std::move(state)};
}

void print_failure(std::ostream& err, const Failure& failure) {
    // Only the message goes through terminal_text; the code and the state are printed as they are.
    err << failure.code << ": " << terminal_text(failure.message) << '\n';
    if (failure.state) err << "device state: " << *failure.state << '\n';
}

}  // namespace qelva::cli
