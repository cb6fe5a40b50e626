#include "drive/hap_state.h"

namespace kxra::drive {

std::uint8_t HAP3::historySlot() const
{
    const std::uint8_t stored = historySlotRaw();
    return stored < kHistorySlots ? stored : 0;
}

void HAP3::advanceHistorySlot()
{
    setHistorySlot(static_cast<std::uint8_t>((historySlot() + 1) % kHistorySlots));
}

std::uint8_t HAP4::minLength() const
{
    const std::uint8_t stored = minLengthRaw();
    return stored == 0 ? 1 : stored;
}

} // namespace kxra::drive
