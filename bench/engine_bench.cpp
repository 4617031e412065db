// The engine's own speed, natively: loading the built-in descriptions,
// decoding and encoding every built-in block, planning a write and a whole
// read, the flows run against simulators of docs/captures/ as the demo link
// runs them (every telegram answered at once, no waiting). bench/engine.sh
// runs the same operations in the WebAssembly module and compares; the
// benchmark names are the operation names both sides print.
//
//   qelva_engine_bench [google benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/engine_ops.hpp"
#include "engine/api/engine.hpp"
#include "engine/wasm/step_protocol.hpp"

namespace {

using qelva::bench::Blocks;
using qelva::bench::device_captures;
using nlohmann::json;

std::string capture_text(std::string_view file) {
    std::ifstream in(std::string(QELVA_SOURCE_DIR) + "/docs/captures/" + std::string(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The write each planning benchmark plans: one writable block per device,
// changed as a technician would.
struct PlannedWrite {
    const char* device;
    const char* block;
    const char* sets;
};
constexpr PlannedWrite planned_writes[] = {
    {"ve3114", "config", R"({"contrast":"5"})"},
    {"ra9202", "config", R"({"backlight":"2","tagCh1":"PUMP"})"},
    {"rozOviz", "config", R"({"dampingFactor":"7","sensorType":"rtd_pt100"})"},
};

// The page's drive loop over its demo link, without the trace log: each step
// is read from its JSON text and answered at once. False unless the flow
// ends with success. It goes through the module's JSON edge, not the typed
// Flow the native host uses, so that both sides of the ratio do the same work.
bool drive(qelva::api::Flow& flow, qelva::sim::Sim& sim) {
    using qelva::wasm::resume_json;
    auto text = qelva::wasm::start_json(flow);
    while (text) {
        const json step = json::parse(*text, nullptr, false);
        if (step.is_discarded()) return false;
        if (step.contains("done")) return step.contains("ok");
        const std::string what = step.value("do", "");
        if (what == "transact") {
            const std::vector<std::uint8_t> request = step.at("bytes").get<std::vector<std::uint8_t>>();
            const std::vector<std::uint8_t> answer = sim.handle(request);
            text = resume_json(flow, "received", answer, "");
        } else {
            const char* event = what == "open"         ? "opened"
                                : what == "discard"    ? "discarded"
                                : what == "sleep"      ? "slept"
                                : what == "note"       ? "noted"
                                : what == "saveBackup" ? "skipped"
                                                       : "";
            text = resume_json(flow, event, {}, "");
        }
    }
    return false;
}

void register_all(std::span<const std::string> captures, Blocks& blocks) {
    benchmark::RegisterBenchmark("catalogue", [](benchmark::State& state) {
        for (auto _ : state) {
            if (!qelva::bench::load_catalogue()) state.SkipWithError("catalogue did not load");
        }
    });
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        benchmark::RegisterBenchmark(("decode/" + blocks.name(i)).c_str(), [&blocks, i](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(blocks.decode(i));
        });
        benchmark::RegisterBenchmark(("encode/" + blocks.name(i)).c_str(), [&blocks, i](benchmark::State& state) {
            for (auto _ : state) {
                if (!blocks.encode(i)) state.SkipWithError("encoding failed");
            }
        });
    }
    for (const PlannedWrite& w : planned_writes) {
        std::size_t d = 0;
        while (device_captures[d].device != w.device) ++d;
        const std::string capture = captures[d];
        benchmark::RegisterBenchmark((std::string("plan/") + w.device).c_str(), [w, capture](benchmark::State& state) {
            auto sim = qelva::api::makeSim(capture);
            if (!sim) return state.SkipWithError(sim.error().c_str());
            for (auto _ : state) {
                auto flow = qelva::api::prepareWrite(w.device, w.block, w.sets, "QELVA PWA", 13, 12, 2026);
                if (!flow || !drive(*flow, *sim)) return state.SkipWithError("planning failed");
                auto plan = flow->takePlan();
                if (!plan) return state.SkipWithError("no plan");
                benchmark::DoNotOptimize(plan->json());
            }
        });
    }
    for (std::size_t d = 0; d < std::size(device_captures); ++d) {
        const std::string device(device_captures[d].device);
        const std::string capture = captures[d];
        benchmark::RegisterBenchmark(("read/" + device).c_str(), [device, capture](benchmark::State& state) {
            auto sim = qelva::api::makeSim(capture);
            if (!sim) return state.SkipWithError(sim.error().c_str());
            for (auto _ : state) {
                auto flow = qelva::api::read(device, false);
                if (!flow || !drive(*flow, *sim)) return state.SkipWithError("read failed");
            }
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> captures;
    std::vector<std::string_view> views;
    for (const auto& dc : device_captures) captures.push_back(capture_text(dc.capture));
    for (const auto& c : captures) views.push_back(c);
    auto blocks = Blocks::from_captures(views);
    if (!blocks) {
        std::fprintf(stderr, "qelva_engine_bench: %s\n", blocks.error().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all(captures, *blocks);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
