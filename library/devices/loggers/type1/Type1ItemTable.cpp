// The type-1 item table: where each item lives in the memory of each hardware generation (1, 2, 3, 4, 9),
// by revision, model id and channel. One switch over the item ids; every row names the generations it
// exists on, and an item a generation does not list has no place there.
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type1/Type1Model.h"

namespace kx {

namespace {

constexpr uint8_t kWholeBytes = 0xFF;

} // namespace

bool Type1Model::HasCapability(uint32_t id, uint32_t* value) {
    uint32_t answer = 0; // every capability the table asks goes out as u16 into the low bytes
    const bool held = QueryCapability(id, &answer);
    if (value != nullptr) {
        *value = held ? (answer & 0xFFFFu) : 0;
    }
    return held;
}

bool Type1Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t channel) {
    descriptor = InfoItem{};
    const uint16_t gen = Generation();
    const uint16_t rev = Revision();
    const uint16_t id = ModelIdNibble();
    const bool second = channel != 0;
    const bool g1 = gen == 1;
    const bool g2 = gen == 2;
    const bool g3 = gen == 3;
    const bool g4 = gen == 4;
    const bool g9 = gen == 9;
    const bool mid = g2 || g3 || g4;
    if (!(g1 || mid || g9)) {
        // An unknown generation: the few items the identity and clock paths ask answer with no place.
        return itemId == 12 || itemId == 13 || itemId == 14 || itemId == 15 || itemId == 41;
    }
    // A place in the configuration area (C) or in the data area (D+, absent without a data-area start).
    const auto c = [&](uint32_t address, uint32_t length, uint8_t mask = kWholeBytes, bool inverted = false) {
        return SetItemDescriptor(descriptor, kAreaConfiguration, address, length, mask, kWholeBytes, inverted);
    };
    const auto cBit = [&](uint32_t address, uint8_t mask) { return c(address, 1, mask); };
    const auto d = [&](uint32_t offset, uint32_t length, uint8_t mask = kWholeBytes) {
        if (dataAreaStart_ == 0) {
            return false;
        }
        return SetItemDescriptor(descriptor, kAreaData, dataAreaStart_ + offset, length, mask, kWholeBytes, false);
    };
    const auto dBit = [&](uint32_t offset, uint8_t mask) { return d(offset, 1, mask); };
    // The first channel's place or the second's.
    const auto pick = [&](uint32_t first, uint32_t other) { return second ? other : first; };
    const auto pickMask = [&](uint8_t first, uint8_t other) { return second ? other : first; };
    // Generation 2 moved some fields from revision 4 on, generation 3 from revision 3 on.
    const bool g2Late = g2 && rev >= 4;
    const bool g3Late = g3 && rev > 2;
    const bool late = g2Late || g3Late;

    if (itemId >= 2 && itemId <= 9 && !HasCapability(6)) {
        return false;
    }
    switch (itemId) {
    case 0:
        return mid && cBit(23, 16);
    case 1:
        return g2 && cBit(pick(70, 77), 128);
    case 2:
        return g1 ? cBit(17, 8) : mid && dBit(pick(7, 11), 32);
    case 3:
        return g1 ? cBit(17, 240) : mid && dBit(12 + (second ? 1 : 0), 240);
    case 4:
        return g1 ? cBit(17, 4) : mid && dBit(pick(7, 11), 16);
    case 5:
        return g1 ? c(19, 1) : mid && d(pick(15, 17), 1);
    case 6:
        return g1 ? cBit(17, 1) : mid && dBit(pick(7, 11), 4);
    case 7:
        if (g1) {
            return HasCapability(42) && c(23, 1, 128, true);
        }
        return mid; // a place of no length
    case 8:
        return g1 ? c(18, 1) : mid && d(pick(14, 16), 1);
    case 9:
        return g1 ? cBit(17, 2) : mid && dBit(pick(7, 11), 8);
    case 10: {
        uint32_t size = 0;
        HasCapability(46, &size);
        return c(0, size);
    }
    case 11:
        return mid && c(64, 1);
    case 12: {
        const uint8_t mask = pickMask(15, 240);
        if (g9) {
            return cBit(20, mask);
        }
        return cBit(late ? 19 : 16, mask);
    }
    case 13:
        if (g9) {
            return c(9, 2);
        }
        return c(late ? 8 : 7, 2);
    case 14:
        return c(g9 ? 22 : 21, 2);
    case 15:
        return cBit(g9 ? 24 : 23, 64);
    case 16: {
        if (g9) {
            return c(32, 16);
        }
        uint32_t length = 0;
        HasCapability(49, &length);
        return c(32, length);
    }
    case 17:
        return mid && !(g3 && rev <= 2) && dBit(pick(7, 11), 2);
    case 18:
        return mid && dBit(3, 4);
    case 19:
        return mid && dBit(3, 32);
    case 20:
        return mid && dBit(3, 1);
    case 21:
        return mid && dBit(3, 8);
    case 22:
        return (g2 || g4) && dBit(3, 2);
    case 23:
        return (g2 || g4 || g3Late) && dBit(3, 16);
    case 24:
        return g2 && (rev < 2 || (rev == 2 && id == 0)) && dBit(3, 64);
    case 25:
        return (g2 || g4) && dBit(3, 128);
    case 26:
        return mid && !(g3 && second) && dBit(pick(7, 11), 128);
    case 27:
        return mid && !g3 && dBit(pick(6, 10), 24);
    case 28:
        return mid && dBit(pick(6, 10), 128);
    case 29:
        return mid && !g3 && dBit(pick(6, 10), 7);
    case 30:
        return mid && dBit(pick(6, 10), 32);
    case 31:
        return mid && !g3 && dBit(pick(7, 11), 1);
    case 32:
        return mid && !g3 && dBit(pick(6, 10), 64);
    case 33:
        return mid && !g3 && dBit(pick(7, 11), 64);
    case 34:
        return mid && !g3 && d(pick(18, 20), 2);
    case 35:
    case 36: {
        const uint8_t mask = itemId == 35 ? 240 : 15;
        if (g4) {
            return cBit(76, mask);
        }
        return (g2 || g3) && cBit(pick(69, 76), mask);
    }
    case 37:
        return mid && c(64, 32);
    case 38:
        return mid && c(63, 1);
    case 39:
        return mid && cBit(64, pickMask(15, 240));
    case 40:
        return mid && c(pick(67, 74), 2);
    case 41:
        return c(g9 ? 21 : 20, 1);
    case 42:
        return g3Late && cBit(23, 128);
    case 43:
        return g3Late && cBit(23, 16);
    case 44:
        return g3 && c(64, 8);
    case 45:
        return g3 && channel <= 1 && c(pick(72, 84), 12);
    case 46: {
        uint32_t length = 0;
        HasCapability(50, &length);
        return d(0, length);
    }
    case 47:
        return !(HasCapability(7) && !HasCapability(53)) && cBit(4, 1);
    case 48:
        if (g9) {
            return c(11, 4);
        }
        return (g2Late || g3Late) ? c(10, 4) : c(9, 3);
    case 49:
        return (g1 ? rev != 1 : mid) && cBit(26, 127);
    case 50:
        return (g1 ? rev != 1 : mid) && cBit(26, 128);
    case 51:
        return ((g2 && (rev > 2 || (rev == 2 && id != 0))) || g4) && dBit(3, 64);
    case 52:
        return ((g1 && rev == 0) || (g2 && rev <= 3) || (g3 && rev <= 2) || g4) && c(17, 3);
    case 53: {
        uint32_t start = 0;
        uint32_t length = 0;
        HasCapability(46, &start);
        HasCapability(52, &length);
        return c(start, length);
    }
    case 54:
        return g9 && c(7, 1);
    case 55:
        return c((g2 && rev > 3) || g3Late ? 5 : 4, 1);
    case 56:
        return g9 && c(8, 1);
    case 57:
        if (g9) {
            return c(15, 1);
        }
        return c(late ? 14 : 12, 1);
    case 59:
        return mid && d(pick(4, 8), 2);
    case 60:
        return c(late ? 6 : 5, 2);
    case 61:
        return mid && c(61, 2);
    case 62:
        return g9 ? second && c(27, 2) : c(g1 ? 27 : pick(27, 56), 2);
    case 63:
        return g9 ? second && c(29, 2) : c(g1 ? 29 : pick(29, 58), 2);
    case 64:
        return (g2 || g4) && cBit(23, 128);
    case 66:
        return c(g9 ? 25 : 24, 2);
    case 67:
        return g9 && cBit(24, 16);
    case 68:
        return cBit(g9 ? 24 : 23, 32);
    case 69:
        return g4 && c(68, 2);
    case 70:
        return g4 && c(66, 2);
    case 71:
        return g4 && c(65, 1);
    case 72:
        return g4 && c(74, 2);
    case 73:
        return g4 && c(72, 2);
    case 75:
        return g4 && c(70, 1);
    case 76:
        return !g1 && cBit(g9 ? 24 : 23, 4);
    case 77:
        return c(0, 4);
    case 78:
        return cBit(0, 128);
    case 79:
        return cBit(g9 ? 24 : 23, 8);
    case 80:
        if (g9) {
            return c(16, 4);
        }
        return (g2Late || g3Late) ? c(15, 4) : c(13, 3);
    case 81:
        return g9 ? second && c(31, 1) : c(g1 ? 31 : pick(31, 60), 1);
    case 82:
        if (g4) {
            return second && c(71, 1);
        }
        return g2 && c(pick(71, 78), 1);
    case 83:
        return g2 && cBit(pick(70, 77), 15);
    case 84:
        return g2 && cBit(pick(70, 77), 64);
    case 85:
        return g2 && cBit(pick(70, 77), 128);
    case 86:
        // Generation 3 keeps the humidity channel's point tables (item 45) in bytes 72 to 95, over the bytes
        // where generation 2 keeps these texts (79 to 88), and has no room for them: the item is absent there,
        // so a channel's name stays empty as on loggers without texts (never the tables' bytes), and no name
        // is written into the tables.
        if (g4) {
            return c(77, 5);
        }
        return g2 && c(pick(79, 84), 5);
    case 87:
        return cBit(g9 ? 24 : 23, 3);
    case 88:
        return mid && c(pick(65, 72), 2);
    default: // 58, 65, 74 and every id above 88
        return false;
    }
}

uint32_t Type1Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    return logger_items::ItemInBlock(*this, block, itemId, channel);
}

} // namespace kx
