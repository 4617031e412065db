#pragma once
// Engine objects handed to the page as plain numbers. A handle names a slot
// of one table and carries the table's tag and the slot's generation, so a
// handle of another kind, a freed one or a made-up one finds nothing instead
// of reaching freed memory. Freed slots are reused, so creating and freeing
// objects in a loop does not grow the table.
#include <cstdint>
#include <memory>
#include <vector>

namespace qelva::wasm {

template <class T, std::uint32_t Tag>
class Handles {
    static_assert(Tag >= 1 && Tag <= 7);

public:
    // 0 when the table is full (65535 live objects of one kind).
    std::uint32_t add(std::unique_ptr<T> object) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= max_slots) return 0;
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        slot.object = std::move(object);
        return Tag << 28 | (slot.generation & 0xFFF) << 16 | (index + 1);
    }

    T* get(std::uint32_t handle) {
        Slot* slot = find(handle);
        return slot ? slot->object.get() : nullptr;
    }

    // Unknown handles are ignored: freeing twice is harmless.
    void remove(std::uint32_t handle) {
        Slot* slot = find(handle);
        if (!slot) return;
        slot->object.reset();
        ++slot->generation;
        free_.push_back((handle & 0xFFFF) - 1);
    }

private:
    static constexpr std::size_t max_slots = 0xFFFF;

    struct Slot {
        std::unique_ptr<T> object;
        std::uint32_t generation = 0;
    };

    Slot* find(std::uint32_t handle) {
        const std::uint32_t index = handle & 0xFFFF;
        if (handle >> 28 != Tag || index == 0 || index > slots_.size()) return nullptr;
        Slot& slot = slots_[index - 1];
        if (!slot.object || (slot.generation & 0xFFF) != (handle >> 16 & 0xFFF)) return nullptr;
        return &slot;
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

}  // namespace qelva::wasm
