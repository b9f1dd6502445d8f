/*
 * Picks a reading's level text from its flags; block decoding yields no rows.
 */
#include "app/ReadingsBlock.h"

namespace kx::app {

std::vector<ReadingRow> DecodeReadingsBlock(const uint8_t*, size_t, uint32_t) {
    return {};
}

const std::string& ReadingLevelText(uint16_t flags, const std::string& low, const std::string& high,
                                    const std::string& ok) {
    // Low is tested first: flags 0x0A, with both bits set, give low.
    if ((flags & 0x08u) != 0) {
        return low;
    }
    if ((flags & 0x02u) != 0) {
        return high;
    }
    return ok;
}

} // namespace kx::app
