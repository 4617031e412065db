// Built only for WebAssembly: the engine libraries alone instantiate no flow,
// so this program makes clang and libc++ compile (and, under a WASI runtime,
// run) a nested coroutine flow the way the identification does it:
// flow -> tries -> pr_read, with a refusal, retries and a dropped flow,
// through the step protocol's JSON as the module runs it.
#include <cstdio>

#include "engine/wasm/step_protocol.hpp"
#include "engine/core/pr.hpp"

namespace {

using namespace qelva;
using core::Bytes;
using core::FlowError;
using core::FlowTask;
using core::Io;
using core::Result;
using core::Task;

Task<Result<Bytes>> pr_read(Io io, pr::ReadRequest request) {
    auto answer = co_await io.transact(request.encode(), 300,
                                       [request](std::span<const std::uint8_t> got) { return request.answer_len(got); });
    if (!answer) co_return std::unexpected(FlowError::io(answer.error()));
    auto data = request.parse_response(*answer);
    if (!data) co_return std::unexpected(FlowError::transfer(data.error().message()));
    co_return *data;
}

Task<Result<Bytes>> tries(Io io, pr::ReadRequest request) {
    Result<Bytes> last = std::unexpected(FlowError::transfer("not tried"));
    for (int i = 0; i < 4; ++i) {
        last = co_await pr_read(io, request);
        if (last || last.error().code() == core::ErrorCode::Io) co_return last;
    }
    co_return last;
}

FlowTask read_two(Io io) {
    if (auto opened = co_await io.open(115200, false, false); !opened) {
        co_return std::unexpected(FlowError::io(opened.error()));
    }
    auto data = co_await tries(io, *pr::ReadRequest::make(3, 0, 2));
    if (!data) co_return std::unexpected(data.error());
    co_return nlohmann::json{{"data", *data}};
}

bool check(bool ok, const char* what) {
    if (!ok) std::printf("frame check failed: %s\n", what);
    return ok;
}

}  // namespace

int main() {
    const std::string transact = R"({"bytes":[1,17,96,0,0,0,2,72,9],"do":"transact","timeoutMs":300})";
    const std::uint8_t answer[] = {0x01, 0x11, 0x60, 0x00, 0x00, 0x00, 0x02, 0x02, 0x92, 0xAB, 0x86};
    api::Flow flow(read_two);
    bool ok = check(*wasm::start_json(flow) == R"({"baud":115200,"do":"open","dtr":false,"rts":false})", "open step");
    ok &= check(wasm::resume_json(flow, "opne", {}, "").error() == "unknown reply 'opne'", "unknown reply refused");
    ok &= check(*wasm::resume_json(flow, "opened", {}, "") == transact, "transact step");
    ok &= check(flow.expectedLen({}) == 11, "expected length");
    ok &= check(*wasm::resume_json(flow, "received", {}, "") == transact, "retry after no answer");
    ok &= check(*wasm::resume_json(flow, "received", answer, "") == R"({"done":true,"ok":{"data":[2,146]}})", "result");
    ok &= check(wasm::resume_json(flow, "received", {}, "").error() == "session already finished", "finished");
    {
        api::Flow dropped(read_two);
        (void)wasm::start_json(dropped);
        (void)wasm::resume_json(dropped, "opened", {}, "");
    }
    if (ok) std::puts("frame check passed");
    return ok ? 0 : 1;
}
