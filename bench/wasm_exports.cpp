// The codec operations of bench/engine_ops.hpp as a WebAssembly reactor
// module (qelva-engine-bench.wasm), for bench/engine.sh to time under Node
// against the native benchmark. Built from the same engine libraries, with
// the same flags and the same optimisation as the shipped module; the flows
// are timed in the shipped module itself, through the page's binding.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bench/engine_ops.hpp"

#define QELVA_BENCH_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

std::string& result() {
    static std::string buffer;
    return buffer;
}

std::optional<qelva::bench::Blocks>& blocks() {
    static std::optional<qelva::bench::Blocks> loaded;
    return loaded;
}

}  // namespace

QELVA_BENCH_EXPORT(bench_alloc) void* bench_alloc(std::uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
QELVA_BENCH_EXPORT(bench_result_ptr) const char* bench_result_ptr() { return result().data(); }
QELVA_BENCH_EXPORT(bench_result_len) std::uint32_t bench_result_len() {
    return static_cast<std::uint32_t>(result().size());
}

// The capture texts of device_captures, in order; the number of blocks, or 0
// with the failure in the result buffer.
QELVA_BENCH_EXPORT(bench_setup)
std::uint32_t bench_setup(const char* ve, std::uint32_t ve_len, const char* ra, std::uint32_t ra_len, const char* roz,
                          std::uint32_t roz_len) {
    const std::string_view captures[] = {{ve, ve_len}, {ra, ra_len}, {roz, roz_len}};
    auto loaded = qelva::bench::Blocks::from_captures(captures);
    if (!loaded) {
        result() = loaded.error();
        return 0;
    }
    blocks().emplace(std::move(*loaded));
    return static_cast<std::uint32_t>(blocks()->size());
}

QELVA_BENCH_EXPORT(bench_block_name) void bench_block_name(std::uint32_t i) { result() = blocks()->name(i); }
QELVA_BENCH_EXPORT(bench_catalogue) std::uint32_t bench_catalogue() { return qelva::bench::load_catalogue() ? 1 : 0; }
QELVA_BENCH_EXPORT(bench_decode) std::uint32_t bench_decode(std::uint32_t i) {
    return static_cast<std::uint32_t>(blocks()->decode(i));
}
QELVA_BENCH_EXPORT(bench_encode) std::uint32_t bench_encode(std::uint32_t i) { return blocks()->encode(i) ? 1 : 0; }
