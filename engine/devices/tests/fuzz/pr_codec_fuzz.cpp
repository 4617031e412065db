// The field codec of the built-in PR descriptions on arbitrary images and texts.
#include <cstdlib>
#include <optional>

#include "engine/devices/tests/fuzz/builtin.hpp"
#include "engine/devices/tests/fuzz/exercise.hpp"

namespace {

const std::vector<qelva::devices::PrDevice>& devices() {
    static const auto list = [] {
        std::vector<qelva::devices::PrDevice> out;
        for (const char* name : {"ve3114.json", "ra9202.json"}) {
            auto d = qelva::devices::PrDevice::from_json(qelva::devices::fuzz::builtin_text(name));
            if (!d) std::abort();
            out.push_back(std::move(*d));
        }
        return out;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelva::devices;
    fuzz::Source in({data, size});
    const auto& list = devices();
    const PrDevice& device = list[in.byte() % list.size()];
    const PrBlock& block = device.blocks[in.byte() % device.blocks.size()];
    // One field set from a free text, the rest through the common exercise.
    std::vector<std::uint8_t> image(block.length);
    for (auto& b : image) b = in.byte();
    const PrField& field = block.fields[in.byte() % block.fields.size()];
    const std::string text = in.text(64);
    (void)block.set(image, field.id, text);
    (void)decode_text(in.rest());
    fuzz::exercise(block, in);
    return 0;
}
