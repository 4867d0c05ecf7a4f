#include "output/slot_addressing.h"

#include "output/errors.h"

namespace lumiroute {

void SlotAddressing::ReadStartAddresses() {
    for (int k = 1; k <= kSlots; ++k) {
        const long long start = CheckRange(window_.AdrSc(k).Value(), 0, 65535);
        output_.StartAdr[k] = static_cast<std::uint16_t>(start);
        output_.EndAdr[k] = static_cast<std::uint16_t>(CheckRange(start + 7, 0, 65535));
    }
}

}  // namespace lumiroute
