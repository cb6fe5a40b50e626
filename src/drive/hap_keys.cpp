#include "drive/hap_keys.h"

namespace kxra::drive {

namespace {
constexpr std::size_t kHistoryStart = 256;
constexpr std::size_t slotOffset(std::size_t slot)
{
    return kHistoryStart + kBigNumberSize * slot;
}
} // namespace

BigNumberBytes HAP14::record(std::size_t slot) const
{
    if (slot >= kSlots) {
        return {};
    }
    return fields::readBlock<kBigNumberSize>(p(), slotOffset(slot));
}

bool HAP14::setRecord(std::size_t slot, const BigNumberBytes& v)
{
    if (slot >= kSlots) {
        return false;
    }
    fields::writeBlock(p(), slotOffset(slot), v);
    return true;
}

bool HAP14::contains(const BigNumberBytes& candidate) const
{
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (record(slot) == candidate) {
            return true;
        }
    }
    return false;
}

} // namespace kxra::drive
