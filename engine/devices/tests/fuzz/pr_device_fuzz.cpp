// The PR loader on arbitrary text; whatever it accepts goes through the codec.
#include "engine/devices/tests/fuzz/exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelva::devices;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto device = PrDevice::from_json(text);
    if (!device) {
        (void)device.error().text();
        return 0;
    }
    fuzz::Source in({data, size});
    for (const auto& block : device->blocks) fuzz::exercise(block, in);
    return 0;
}
