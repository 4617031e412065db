// The field codec of the built-in Modbus description on arbitrary images and texts.
#include <cstdlib>

#include "engine/devices/tests/fuzz/builtin.hpp"
#include "engine/devices/tests/fuzz/exercise.hpp"

namespace {

// Loads the built-in Modbus description once, on first use, and aborts if it is refused, so every
// input runs against the same device.
const qelva::devices::ModbusDevice& device() {
    static const auto loaded = [] {
        auto d = qelva::devices::ModbusDevice::from_json(qelva::devices::fuzz::builtin_text("rozoviz.json"));
        if (!d) std::abort();
        return std::move(*d);
    }();
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelva::devices;
    fuzz::Source in({data, size});
    const ModbusDevice& d = device();
    // Each choice takes the next input byte, and Source yields 0 once input runs out, so short
    // inputs fall back to the first block and field.
    const ModbusBlock& block = d.blocks[in.byte() % d.blocks.size()];
    std::vector<std::uint16_t> image(block.count);
    for (auto& r : image) r = static_cast<std::uint16_t>(in.byte() << 8 | in.byte());
    const ModbusField& field = block.fields[in.byte() % block.fields.size()];
    const std::string text = in.text(64);
    (void)block.put(image, field, text);
    (void)block.set(image, field.id, text);
    fuzz::exercise(block, d.slave, in);
    return 0;
}
