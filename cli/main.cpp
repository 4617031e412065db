// qelva: the engine and the host's serial link on the command line, for
// scripts, production lines and tests. Device operations run the same flows,
// through the same driver and the same link commands as the desktop program.
//
// Output: tables for a person in the language of --lang, or (--json) one
// compact JSON document per line on standard output; apply, restore and
// write end with one JSON summary line for production logs. Exit status:
// 0 success, 1 bad usage or input, 2 the device operation failed, with
// "{code}: {message}" on standard error, 3 diff found differences, 4 the
// write was not confirmed, 130 a write stopped after the block that a signal
// came to (signal_hold.hpp).
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/args.hpp"
#include "cli/catalogue_names.hpp"
#include "cli/command_link.hpp"
#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/block_writes.hpp"
#include "cli/device_tables.hpp"
#include "cli/texts.hpp"
#include "cli/fields_command.hpp"
#include "cli/host_commands.hpp"
#include "cli/live_output.hpp"
#include "cli/private_file.hpp"
#include "cli/records_output.hpp"
#include "cli/plan_write.hpp"
#include "cli/signal_hold.hpp"
#include "cli/sim_server.hpp"
#include "cli/terminal_text.hpp"
#include "cli/write_output.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/api/engine.hpp"
#include "engine/sim/identity.hpp"
#include "host/driver/drive_flow.hpp"

namespace {

using namespace qelva;
using nlohmann::json;

constexpr int exit_ok = 0;
constexpr int exit_input = 1;
constexpr int exit_flow = 2;

int fail_input(std::string_view message) {
    std::cerr << "qelva: " << cli::terminal_text(message) << '\n';
    return exit_input;
}

void print_line(const std::string& text) {
    std::cout << text << '\n' << std::flush;
}

int check_description(const std::string& path) {
    auto text = cli::read_text(path);
    if (!text) return fail_input(text.error());
    // The "protocol" key says which format the file claims to be; a file
    // without one (or no JSON at all) is read as the PR format, whose loader
    // then names the problem.
    const auto doc = json::parse(*text, nullptr, false);
    const bool modbus = doc.is_object() && doc.contains("protocol") && doc["protocol"] == "modbus";
    std::optional<devices::LoadError> error;
    if (modbus) {
        if (auto loaded = devices::ModbusDevice::from_json(*text); !loaded) error = loaded.error();
    } else {
        if (auto loaded = devices::PrDevice::from_json(*text); !loaded) error = loaded.error();
    }
    if (error) {
        print_line(error->text());
        return exit_input;
    }
    print_line("ok");
    return exit_ok;
}

volatile std::sig_atomic_t interrupted = 0;
extern "C" void on_interrupt(int) { interrupted = 1; }

// Runs the flows of one command on its port: the host's link commands, a
// link over them and one trace log for every flow run on it, written to the
// trace file at the end.
class FlowRunner {
public:
    explicit FlowRunner(const cli::Invocation& inv)
        : link_(commands_.table(), inv.port, host::Clock::system().monotonic),
          trace_path_(inv.trace),
          steps_path_(inv.steps),
          support_path_(inv.support) {
        if (!inv.device.empty()) device_ = inv.device;
    }

    ~FlowRunner() { (void)link_.close(); }

    // Opens the trace and step files early, so that a wrong path fails
    // before the device is touched. Both hold what the device keeps secret
    // or tell of it: private files (private_file.hpp).
    std::expected<void, std::string> prepare() {
        const cli::OutputFile outputs[] = {{"--trace", trace_path_}, {"--steps", steps_path_}, {"--support", support_path_}};
        if (auto distinct = cli::check_distinct_outputs(outputs); !distinct) return distinct;
        if (support_path_) {
            if (auto fresh = cli::check_new_file(*support_path_, "support file"); !fresh) return fresh;
        }
        if (trace_path_) {
            auto opened = cli::PrivateFile::open(*trace_path_);
            if (!opened) return std::unexpected(opened.error());
            trace_file_ = std::move(*opened);
        }
        if (steps_path_) {
            auto opened = cli::PrivateFile::open(*steps_path_);
            if (!opened) return std::unexpected(opened.error());
            steps_file_ = std::move(*opened);
        }
        return {};
    }

    // The flow's result, or the exit status after reporting why there is none.
    std::expected<json, int> run(std::expected<api::Flow, std::string> made) {
        if (!made) return std::unexpected(fail_input(made.error()));
        return drive(*made, host::BackupTarget{});
    }

    // Runs a flow that is kept afterwards (a planning flow, for its plan).
    // A failed write also names the device state on a line of its own.
    std::expected<json, int> drive(api::Flow& flow, const host::BackupTarget& backup) {
        auto outcome = drive_outcome(flow, backup);
        if (!outcome) return std::unexpected(outcome.error());
        if (!*outcome) {
            cli::print_failure(std::cerr, cli::failure_of(outcome->error()));
            return std::unexpected(exit_flow);
        }
        return **outcome;
    }

    // The flow's outcome; only a failure of the driver itself is reported
    // here and becomes the exit status.
    std::expected<core::FlowResult, int> drive_outcome(api::Flow& flow, const host::BackupTarget& backup) {
        const auto started = std::chrono::steady_clock::now();
        const std::size_t first_step = log_.steps().size();
        auto outcome = host::drive_flow(flow, link_, log_, backup);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        write_trace();
        // A driver that stopped on its own ends the record with the code "driver".
        std::optional<std::string> code;
        if (!outcome) code = "driver";
        else if (!*outcome) code = std::string(outcome->error().code_name());
        write_steps(took.count(), code);
        keep_run(first_step, took.count(), code);
        if (outcome && *outcome) keep_identity(**outcome);
        if (!outcome) write_support({"driver", outcome.error(), std::nullopt});
        else if (!*outcome) write_support(cli::failure_of(outcome->error()));
        // This flow's lines are in the trace file now; the next flow's lines
        // start on their own, also on a link left open.
        log_.restart();
        if (handing_on_) forget_handed_on();
        if (!outcome) {
            std::cerr << "driver: " << outcome.error() << '\n';
            return std::unexpected(exit_flow);
        }
        return std::move(*outcome);
    }

    // From here on every flow's trace lines are added to the end of the trace
    // file and its step records written, and the log keeps none of them: a
    // live run of days stays the same size and does not rewrite an ever
    // longer file every second. What the log holds now is written already.
    void hand_on_as_it_goes() {
        handing_on_ = true;
        forget_handed_on();
    }

    // A failure the command found in a good flow's result (a damaged block as read).
    void found_failure(const cli::Failure& failure) { write_support(failure); }

private:
    // Every flow's lines are added after its end, so the file holds all the
    // flows of the command (an apply's read, plans, writes and the read for
    // its record), and an interrupted run still leaves the trace of what it did.
    void write_trace() {
        if (!trace_file_) return;
        // An empty log's text is a line feed: appended, it would only be a blank line.
        if (log_.lines().empty()) return;
        if (auto written = trace_file_->append(log_.text()); !written) std::cerr << "qelva: " << written.error() << '\n';
    }

    // Appends the steps of the flow that just ran (the log keeps every step
    // of the run, and a long `live` run must not rewrite them all), then
    // a line for its end: {"done": true, "ms": its whole time from start to
    // done object} with "code" when it failed.
    void write_steps(double flow_ms, const std::optional<std::string>& code) {
        if (!steps_file_) return;
        std::string lines;
        const auto& steps = log_.steps();
        for (; steps_written_ < steps.size(); ++steps_written_) {
            lines += cli::step_record_json(steps[steps_written_]).dump() + '\n';
        }
        json done{{"done", true}, {"ms", flow_ms}};
        if (code) done["code"] = *code;
        lines += done.dump() + '\n';
        if (auto written = steps_file_->append(lines); !written) std::cerr << "qelva: " << written.error() << '\n';
    }

    // The latest flows' step records, as a support file shows them.
    void keep_run(std::size_t first_step, double flow_ms, const std::optional<std::string>& code) {
        json steps = json::array();
        const auto& all = log_.steps();
        for (std::size_t i = first_step; i < all.size(); ++i) steps.push_back(cli::step_record_json(all[i]));
        runs_.push_back({{"ms", flow_ms}, {"outcome", code.value_or("ok")}, {"steps", std::move(steps)}});
        constexpr std::size_t kept_runs = 20;
        if (runs_.size() > kept_runs) runs_.erase(runs_.begin());
    }

    // What a flow found out about the device: a configuration read (its
    // identity goes into a support file, nothing else of it). A plan or a
    // write names the device type only and does not replace it.
    void keep_identity(const json& result) {
        const bool configuration = result.is_object() && result.contains("device") && result["device"].is_string() &&
                                   result.contains("blocks") && result["blocks"].is_object();
        if (configuration) document_ = result;
    }

    // The first failure of the run leaves the support file, if asked for.
    void write_support(const cli::Failure& failure) {
        if (!support_path_ || support_written_) return;
        support_written_ = true;
        cli::SupportFacts facts{&log_, runs_, document_, device_};
        auto text = cli::support_text(failure, facts, std::time(nullptr));
        if (text) {
            if (auto written = cli::write_new_file(*support_path_, *text); !written) text = std::unexpected(written.error());
        }
        if (!text) std::cerr << "qelva: support file: " << text.error() << '\n';
    }

    cli::HostCommands commands_;
    cli::CommandLink link_;
    host::TraceLog log_;
    std::optional<std::string> trace_path_;
    std::optional<std::string> steps_path_;
    std::optional<cli::PrivateFile> trace_file_;
    std::optional<cli::PrivateFile> steps_file_;
    std::optional<std::string> support_path_;
    bool support_written_ = false;
    json runs_ = json::array();
    std::optional<json> document_;
    std::optional<std::string> device_;
    std::size_t steps_written_ = 0;
    bool handing_on_ = false;

    void forget_handed_on() {
        log_.forget_all();
        steps_written_ = 0;
    }
};

int run_one(const cli::Invocation& inv) {
    FlowRunner runner(inv);
    if (auto ok = runner.prepare(); !ok) return fail_input(ok.error());
    std::optional<std::string_view> device;
    if (!inv.device.empty()) device = inv.device;
    const bool identify = inv.command == cli::Command::identify;
    auto made = identify ? api::identify(device) : api::read(device, inv.secrets);
    auto result = runner.run(std::move(made));
    if (!result) return result.error();
    if (inv.json) {
        print_line(result->dump());
        return exit_ok;
    }
    const rules::Lang lang = cli::lang_of(inv);
    if (identify) {
        std::cout << cli::identity_table(*result, lang) << std::flush;
        return exit_ok;
    }
    auto table = cli::configuration_table(*result, lang, inv.secrets);
    if (!table) return fail_input(table.error());
    std::cout << *table << std::flush;
    return exit_ok;
}

// Sleeps until `until`, waking early when interrupted.
void sleep_until(std::chrono::steady_clock::time_point until) {
    while (interrupted == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    }
}

int run_live(const cli::Invocation& inv) {
    // Interrupting ends the readings after the one in progress, cleanly.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);

    FlowRunner runner(inv);
    if (auto ok = runner.prepare(); !ok) return fail_input(ok.error());
    // As in the live view: the device is identified (among every built-in
    // type unless --device names it) and its configuration read (which opens
    // the line for this device, and by which live values that depend on it
    // are scaled), then polled; the first reading after that is only a warm-up.
    std::optional<std::string_view> named;
    if (!inv.device.empty()) named = inv.device;
    auto known = runner.run(api::read(named, false));
    if (!known) return known.error();
    const std::string held = known->dump();
    const std::string device = known->value("device", inv.device);
    runner.hand_on_as_it_goes();

    const auto format = inv.csv ? cli::LiveOutput::Format::csv
                        : inv.json ? cli::LiveOutput::Format::json
                                   : cli::LiveOutput::Format::table;
    cli::LiveOutput output(format, cli::lang_of(inv), *known);
    bool warm_up = true;
    std::uint64_t shown = 0;
    while (interrupted == 0 && (!inv.count || shown < *inv.count)) {
        const auto start = std::chrono::steady_clock::now();
        auto reading = runner.run(api::readLive(device, held));
        if (!reading) return reading.error();
        if (!warm_up) {
            auto lines = output.lines(std::chrono::system_clock::now(), *reading);
            if (!lines) return fail_input(lines.error());
            for (const auto& line : *lines) print_line(line);
            ++shown;
            if (inv.count && shown >= *inv.count) break;
        }
        warm_up = false;
        sleep_until(start + std::chrono::milliseconds(inv.interval_ms));
    }
    return exit_ok;
}

// The planning flow of plan and write. What the request could never do is
// refused before the port is opened; values as the tables show them are read
// and checked on the device's own configuration, so it is read first.
std::expected<api::Flow, int> plan_flow(const cli::Invocation& inv, FlowRunner& runner) {
    if (auto usable = cli::check_write_request(inv.device, inv.block, inv.sets, inv.raw); !usable) {
        return std::unexpected(fail_input(usable.error()));
    }
    auto device = runner.run(api::read(inv.device, false));
    if (!device) return std::unexpected(device.error());
    auto sets = cli::encoder_sets(inv, *device);
    if (!sets) return std::unexpected(fail_input(sets.error()));
    auto flow = cli::plan_write(inv.device, inv.block, *sets);
    if (!flow) return std::unexpected(fail_input(flow.error()));
    return std::move(*flow);
}

int run_plan(const cli::Invocation& inv) {
    FlowRunner runner(inv);
    if (auto ok = runner.prepare(); !ok) return fail_input(ok.error());
    auto planning = plan_flow(inv, runner);
    if (!planning) return planning.error();
    auto result = runner.drive(*planning, host::BackupTarget{});
    if (!result) return result.error();
    if (inv.json) {
        print_line(result->dump());
        return exit_ok;
    }
    auto plan = planning->takePlan();
    if (!plan) {
        std::cerr << "qelva: the planning flow left no plan\n";
        return exit_flow;
    }
    std::cout << cli::changes_table(plan->value(), cli::lang_of(inv)) << std::flush;
    return exit_ok;
}

// Asks on the terminal in the language of --lang; anything but yes ("y",
// "yes", in German also "j", "ja") is a no.
bool confirmed(rules::Lang lang) {
    if (!isatty(STDIN_FILENO)) {
        std::cerr << "qelva: " << cli::text(lang, "cliNoTerminal") << '\n';
        return false;
    }
    std::cout << cli::text(lang, "cliConfirm") << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer == "y" || answer == "yes" || (lang == rules::Lang::de && (answer == "j" || answer == "ja"));
}

// The write's summary line, its last; the device read back after a write
// for the tags it left (a read that fails keeps the result, with its error).
int write_summary(cli::Summary& summary, cli::StepRun& run, FlowRunner& runner, const cli::Invocation& inv,
                  std::string_view result, int status, const std::optional<cli::Failure>& failure = std::nullopt) {
    summary.steps({run});
    json error;
    if (failure) {
        error = {{"code", failure->code}, {"message", failure->message}};
        if (failure->state) error["state"] = *failure->state;
    }
    if (result == "written" && !failure) {
        auto left = runner.run(api::read(inv.device, false));
        if (!left) {
            return summary.end(std::cout, result, left.error(),
                               {{"code", "readBack"}, {"message", "the device could not be read back after the write"}});
        }
        summary.left(*left);
    }
    return summary.end(std::cout, result, status, error);
}

int run_write(const cli::Invocation& inv) {
    const rules::Lang lang = cli::lang_of(inv);
    const auto untouched = [&](const std::string& message) { return cli::refuse_untouched(inv, std::cout, std::cerr, message); };
    // An existing file may be an earlier backup: it is never overwritten, nor
    // is the backup lost under the trace or the step records. Asked here
    // already, before anything touches the device; the backup file itself is
    // made only when the write asks for it.
    if (inv.backup) {
        const cli::OutputFile others[] = {{"--trace", inv.trace}, {"--steps", inv.steps}};
        if (auto usable = cli::check_new_backup_name(*inv.backup, others); !usable) return untouched(usable.error());
    }
    FlowRunner runner(inv);
    if (auto ok = runner.prepare(); !ok) return untouched(ok.error());
    if (auto usable = cli::check_write_request(inv.device, inv.block, inv.sets, inv.raw); !usable) {
        return untouched(usable.error());
    }
    cli::Summary summary(inv);
    summary.sets(inv.sets);
    cli::StepRun run{.step = {inv.block, {}, {}}};
    const auto failed = [&](int status) {
        return summary.end(std::cout, status == exit_input ? "refused" : "failed", status);
    };
    auto device = runner.run(api::read(inv.device, false));
    if (!device) return failed(device.error());
    summary.found(*device);
    auto sets = cli::encoder_sets(inv, *device);
    if (!sets) {
        fail_input(sets.error());
        return summary.end(std::cout, "refused", exit_input, {{"code", "input"}, {"message", sets.error()}});
    }
    auto planning = cli::plan_write(inv.device, inv.block, *sets);
    if (!planning) {
        fail_input(planning.error());
        return summary.end(std::cout, "refused", exit_input, {{"code", "input"}, {"message", planning.error()}});
    }
    auto planned = runner.drive(*planning, host::BackupTarget{});
    if (!planned) return failed(planned.error());
    auto plan = planning->takePlan();
    if (!plan) {
        std::cerr << "qelva: the planning flow left no plan\n";
        return failed(exit_flow);
    }
    std::cout << cli::changes_table(plan->value(), lang);
    run.plan = *plan;
    if (plan->value().value("changes", json::array()).empty()) {
        std::cout << cli::text(lang, "cliNothingToWrite") << '\n' << std::flush;
        return write_summary(summary, run, runner, inv, "unchanged", exit_ok);
    }
    std::cout << (inv.backup ? cli::text(lang, "cliBackupTo", {{"path", *inv.backup}}) : cli::text(lang, "cliNoBackup"))
              << '\n' << std::flush;
    if (!inv.yes && !confirmed(lang)) {
        std::cerr << "qelva: " << cli::text(lang, "cliDeclined") << '\n';
        return write_summary(summary, run, runner, inv, "declined", cli::exit_declined);
    }
    host::BackupTarget backup = host::SkipBackup{};
    if (inv.backup) {
        const std::string path = *inv.backup;
        backup = host::StoreBackup([path, &run](std::string_view, std::span<const std::uint8_t> bytes) {
            auto stored = cli::create_private_file(path, bytes);
            if (stored) run.backup = path;
            return stored;
        });
    }
    api::Flow commit = api::commitWrite(*plan);
    cli::SignalHold hold;
    auto outcome = runner.drive_outcome(commit, backup);
    const std::optional<int> signal = hold.end();
    std::optional<cli::Failure> failure;
    if (!outcome) {
        failure = cli::Failure{"driver", "the flow driver stopped (its reason is on standard error)", std::nullopt};
    } else if (!*outcome) {
        failure = cli::failure_of(outcome->error());
        cli::print_failure(std::cerr, *failure);
    }
    run.outcome = failure ? "failed" : "written";
    if (signal) {
        // The block's state, then the summary in place of the flow's result.
        std::cerr << "qelva: " << cli::signal_name(*signal) << " while block " << inv.block
                  << " was written: stopped after it\n";
        if (!failure) std::cerr << "device state: written\n";
        summary.signal(*signal);
        return write_summary(summary, run, runner, inv, "interrupted", failure ? exit_flow : cli::exit_interrupted,
                             failure);
    }
    if (failure) return write_summary(summary, run, runner, inv, "failed", exit_flow, failure);
    return write_summary(summary, run, runner, inv, "written", exit_ok);
}

// apply, diff and restore run their flows as every other device command does.
int run_configuration(const cli::Invocation& inv) {
    const bool device = !inv.port.empty();
    std::optional<FlowRunner> runner;
    if (device) {
        runner.emplace(inv);
        if (auto ok = runner->prepare(); !ok) {
            if (inv.command == cli::Command::diff) return fail_input(ok.error());
            return cli::refuse_untouched(inv, std::cout, std::cerr, ok.error());
        }
    }
    const rules::Lang lang = cli::lang_of(inv);
    cli::DeviceLine line{[&](api::Flow& flow, const host::BackupTarget& backup) {
                             return runner->drive_outcome(flow, backup);
                         },
                         [lang] { return confirmed(lang); },
                         [&](const std::string& code, const std::string& message) {
                             if (runner) runner->found_failure({code, message, std::nullopt});
                         }};
    if (inv.command == cli::Command::restore) return cli::run_restore(inv, line, std::cout, std::cerr);
    return inv.command == cli::Command::apply ? cli::run_apply(inv, line, std::cout, std::cerr)
                                              : cli::run_diff(inv, line, std::cout, std::cerr);
}

// The configuration report of a saved configuration, or of the device on a
// port, read as the page reads it (without secrets).
int run_report(const cli::Invocation& inv) {
    if (inv.out) {
        if (auto fresh = cli::check_new_file(*inv.out, "report"); !fresh) return fail_input(fresh.error());
    }
    json document;
    if (!inv.file.empty()) {
        auto read = cli::read_json(inv.file);
        if (!read) return fail_input(read.error());
        document = std::move(*read);
    } else {
        FlowRunner runner(inv);
        if (auto ok = runner.prepare(); !ok) return fail_input(ok.error());
        std::optional<std::string_view> device;
        if (!inv.device.empty()) device = inv.device;
        auto read = runner.run(api::read(device, false));
        if (!read) return read.error();
        document = std::move(*read);
    }
    auto meta = cli::report_meta(*records::parse_lang(inv.lang), std::time(nullptr));
    meta.source_file = inv.file;  // the report says which file it shows; empty for the device
    auto html = records::configuration_report(document, meta);
    if (!html) return fail_input((inv.file.empty() ? std::string("report") : inv.file) + ": " + html.error());
    if (!inv.out) {
        std::cout << *html << std::flush;
        return exit_ok;
    }
    if (auto written = cli::write_new_file(*inv.out, *html); !written) {
        std::cerr << "qelva: " << written.error() << '\n';
        return exit_flow;
    }
    return exit_ok;
}

int run_sim(const cli::Invocation& inv) {
    auto text = cli::read_text(inv.file);
    if (!text) return fail_input(text.error());
    auto sim = api::makeSim(*text);
    if (!sim) return fail_input(inv.file + ": " + sim.error());
    if (auto given = sim::give_identity(*sim, {inv.serial, inv.tag}); !given) {
        return fail_input(inv.file + ": " + given.error());
    }
    cli::SimServeOptions options;
    options.pace = inv.pace;
    options.late_ms = inv.late_ms;
    if (inv.drop_after_writes) options.drop_after_writes = static_cast<std::size_t>(*inv.drop_after_writes);
    options.adapter_name = std::filesystem::path(inv.file).stem().string();
    options.ready = [](const std::string& path) { print_line(path); };
    auto served = cli::serve_sim(*sim, options);
    if (!served) {
        std::cerr << "qelva sim: " << served.error() << '\n';
        return exit_flow;
    }
    return exit_ok;
}

int run_ports(const cli::Invocation& inv) {
    cli::HostCommands commands;
    auto ports = commands.table().run("ports", json::object());
    if (!ports) {
        std::cerr << "qelva: " << ports.error() << '\n';
        return exit_flow;
    }
    if (inv.json) print_line(ports->dump());
    else std::cout << cli::ports_table(*ports, cli::lang_of(inv)) << std::flush;
    return exit_ok;
}

// The commands whose every run leaves a line in the production log.
bool logged(cli::Command command) {
    return command == cli::Command::apply || command == cli::Command::restore || command == cli::Command::write;
}

// A command line that cannot be run, of a command that logs every run: the
// refusal's line, with the port where one was given.
void log_unparsed(std::span<const std::string_view> args, const std::string& message) {
    const auto command = cli::command_named(args[0]);
    if (!command || !logged(*command)) return;
    cli::Invocation inv;
    inv.command = *command;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) inv.port = args[i + 1];
        else if (args[i].starts_with("--port=")) inv.port = args[i].substr(7);
    }
    cli::Summary(inv).end(std::cout, "refused", exit_input, {{"code", "usage"}, {"message", message}});
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto inv = cli::parse_args(args);
    if (!inv) {
        std::cerr << "qelva: " << cli::terminal_text(inv.error()) << "\n\n" << cli::usage();
        if (!args.empty()) log_unparsed(args, inv.error());
        return exit_input;
    }
    if (auto known = cli::check_catalogue_names(*inv); !known) {
        if (logged(inv->command)) return cli::refuse_untouched(*inv, std::cout, std::cerr, known.error());
        return fail_input(known.error());
    }
    switch (inv->command) {
        case cli::Command::help:
            std::cout << cli::usage();
            return exit_ok;
        case cli::Command::version:
            print_line("qelva " + std::string(cli::program_version()) + " (build " + std::string(cli::program_build()) + ")");
            return exit_ok;
        case cli::Command::fields:
            return cli::run_fields(*inv, std::cout, std::cerr);
        case cli::Command::ports:
            return run_ports(*inv);
        case cli::Command::description: {
            auto text = api::deviceDescription(inv->device);
            if (!text) return fail_input("unknown device '" + inv->device + "'");
            std::cout << *text << std::flush;
            return exit_ok;
        }
        case cli::Command::factory_devices: {
            const std::string devices = api::factoryDevices();
            if (inv->json) print_line(devices);
            else std::cout << cli::factory_devices_table(json::parse(devices), cli::lang_of(*inv)) << std::flush;
            return exit_ok;
        }
        case cli::Command::factory_config: {
            std::optional<std::string_view> variant;
            if (inv->variant) variant = *inv->variant;
            auto doc = api::factoryConfig(inv->device, variant);
            if (!doc) return fail_input(doc.error());
            print_line(*doc);
            return exit_ok;
        }
        case cli::Command::check_description:
            return check_description(inv->file);
        case cli::Command::identify:
        case cli::Command::read:
            return run_one(*inv);
        case cli::Command::live:
            return run_live(*inv);
        case cli::Command::sim:
            return run_sim(*inv);
        case cli::Command::plan:
            return run_plan(*inv);
        case cli::Command::write:
            return run_write(*inv);
        case cli::Command::apply:
        case cli::Command::diff:
        case cli::Command::restore:
            return run_configuration(*inv);
        case cli::Command::report:
            return run_report(*inv);
    }
    return exit_input;
}
