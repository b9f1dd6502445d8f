// The type-4 item table: where each item lies in the logger's memory on each of the six layouts (1.0, 1.1,
// 1.2, 1.3, 2.0, 2.1), what moves for the second channel, and the rules for versions outside the layouts.
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/type4/Type4Model.h"

namespace kx {

namespace {

constexpr uint8_t kWholeByte = 0xFF;
constexpr uint32_t kLayouts = 6;
enum : uint32_t { k10, k11, k12, k13, k20, k21 };

// One cell: address (-1: the layout has no such item), length in bytes, mask. A length of 0 with an
// address marks the readings region, whose length the model knows (ReadingsLength).
struct Cell {
    int16_t address;
    uint16_t length;
    uint8_t mask;
};

constexpr Cell None{-1, 0, 0};
constexpr Cell B(int16_t address, uint8_t mask = kWholeByte) {
    return Cell{address, 1, mask};
}
constexpr Cell N(int16_t address, uint16_t length) {
    return Cell{address, length, kWholeByte};
}

struct Row {
    Cell cells[kLayouts];
    // The address for channel 1 on 2.0 and on 2.1 (-1: the same as channel 0's).
    int16_t second20 = -1;
    int16_t second21 = -1;
};

// Rows by item id 0 to 42; ids 29, 30 and 37 are never present.
constexpr Row kTable[Type4Model::kLastItem + 1] = {
    /*  0 */ {{B(17, 0x08), B(33, 0x08), B(34, 0x08), B(34, 0x08), B(52, 0x08), B(50, 0x08)}, 56},
    /*  1 */ {{None, None, None, B(35, 0xF0), None, B(51, 0xF0)}},
    /*  2 */ {{B(17, 0xF0), B(33, 0xF0), B(34, 0xF0), B(35, 0x0F), B(52, 0xF0), B(51, 0x0F)}, 56},
    /*  3 */ {{None, None, None, B(34, 0x10), None, B(50, 0x10)}},
    /*  4 */ {{None, None, None, B(34, 0x20), None, B(50, 0x20)}},
    /*  5 */ {{B(17, 0x04), B(33, 0x04), B(34, 0x04), B(34, 0x04), B(52, 0x04), B(50, 0x04)}, 56},
    /*  6 */ {{B(19), B(35), B(36), B(37), B(54), B(53)}, 64},
    /*  7 */ {{B(17, 0x01), B(33, 0x01), B(34, 0x01), B(34, 0x01), B(52, 0x01), B(50, 0x01)}, 56},
    /*  8 */ {{B(18), B(34), B(35), B(36), B(53), B(52)}, 57},
    /*  9 */ {{B(17, 0x02), B(33, 0x02), B(34, 0x02), B(34, 0x02), B(52, 0x02), B(50, 0x02)}, 56},
    /* 10 */ {{N(0, 48), N(0, 48), N(0, 58), N(0, 60), N(0, 96), N(0, 96)}},
    /* 11 */ {{None, None, None, B(51, 0x07), B(58, 0x07), B(58, 0x07)}},
    /* 12 */ {{B(16, 0x0F), B(32, 0x0F), B(32, 0x0F), B(32, 0x0F), B(48, 0x0F), B(48, 0x0F)}},
    /* 13 */ {{N(7, 2), N(23, 2), N(23, 2), N(23, 2), N(39, 2), N(39, 2)}},
    /* 14 */ {{N(21, 2), N(37, 2), N(38, 2), N(39, 2), N(60, 2), N(60, 2)}},
    /* 15 */ {{B(23, 0x40), B(39, 0x40), B(40, 0x40), B(41, 0x40), B(65, 0x40), B(65, 0x40)}},
    /* 16 */ {{N(32, 16), N(0, 16), N(0, 16), N(0, 16), N(16, 16), N(16, 16)}},
    /* 17 */ {{B(23, 0x80), B(39, 0x80), B(40, 0x80), B(41, 0x80), B(65, 0x80), B(65, 0x80)}},
    /* 18 */ {{None, None, N(49, 8), N(52, 8), N(88, 8), N(88, 8)}},
    /* 19 */ {{N(9, 3), N(25, 3), N(25, 3), N(25, 3), N(41, 3), N(41, 3)}},
    /* 20 */ {{B(26, 0x7F), B(42, 0x7F), B(43, 0x7F), B(44, 0x7F), B(64, 0x7F), B(64, 0x7F)}},
    /* 21 */ {{B(26, 0x80), B(42, 0x80), B(43, 0x80), B(44, 0x80), B(64, 0x80), B(64, 0x80)}},
    /* 22 */ {{N(48, 0), N(48, 0), N(58, 0), N(60, 0), N(96, 0), N(96, 0)}},
    /* 23 */ {{B(4), B(20), B(20), B(20), B(36), B(36)}},
    /* 24 */ {{B(12), B(28), B(28), B(28), B(44), B(44)}},
    /* 25 */ {{N(5, 2), N(21, 2), N(21, 2), N(21, 2), N(37, 2), N(37, 2)}},
    /* 26 */ {{None, None, None, None, N(62, 2), N(62, 2)}},
    /* 27 */ {{N(27, 2), N(43, 2), N(44, 2), N(45, 2), N(68, 2), N(68, 2)}, 73, 73},
    /* 28 */ {{N(29, 2), N(45, 2), N(46, 2), N(47, 2), N(70, 2), N(70, 2)}, 75, 75},
    /* 29 */ {{None, None, None, None, None, None}},
    /* 30 */ {{None, None, None, None, None, None}},
    /* 31 */ {{N(24, 2), N(40, 2), N(41, 2), N(42, 2), N(66, 2), N(66, 2)}},
    /* 32 */ {{B(23, 0x20), B(39, 0x20), B(40, 0x20), B(41, 0x20), B(65, 0x20), B(65, 0x20)}},
    /* 33 */ {{N(0, 4), N(16, 4), N(16, 4), N(16, 4), N(32, 4), N(32, 4)}},
    /* 34 */ {{N(13, 3), N(29, 3), N(29, 3), N(29, 3), N(45, 3), N(45, 3)}},
    /* 35 */ {{None, None, B(33), B(33), B(49), B(49)}},
    /* 36 */ {{B(31), B(47), B(48), B(49), B(72), B(72)}, 77, 77},
    /* 37 */ {{None, None, None, None, None, None}},
    /* 38 */ {{None, None, B(57, 0x80), B(50, 0x80), B(73, 0x80), B(73, 0x80)}},
    /* 39 */ {{None, None, B(57, 0x40), B(50, 0x40), B(73, 0x40), B(73, 0x40)}},
    /* 40 */ {{None, None, B(57, 0x1F), B(50, 0x1F), B(73, 0x1F), B(73, 0x1F)}},
    /* 41 */ {{B(23, 0x0F), B(39, 0x0F), B(40, 0x0F), B(41, 0x0F), B(65, 0x0F), B(65, 0x0F)}},
    /* 42 */ {{B(20), B(36), B(37), B(38), B(59), B(59)}},
};

// The items a major-1 logger with minor 4 or above answers (as 1.3).
bool LateMajorOneItem(uint32_t itemId) {
    switch (itemId) {
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 33:
    case 34:
    case 35:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Type4Model::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t channel) {
    descriptor = InfoItem{};
    SetItemDescriptor(descriptor, 0, 0, 0, kWholeByte, kWholeByte, false);
    if (itemId > kLastItem || channel > 1) {
        return false;
    }
    const uint16_t major = VersionMajor();
    const uint16_t minor = VersionMinor();

    // The layout whose column answers, and whether the version answers the item at all.
    uint32_t layout = 0;
    if (major == 1 && minor <= 3) {
        layout = k10 + minor;
    } else if (major == 1) {
        if (!LateMajorOneItem(itemId)) {
            return false;
        }
        layout = k13;
    } else if (major == 2 && minor <= 1) {
        layout = minor == 0 ? k20 : k21;
    } else if (major == 2) {
        if (itemId <= 9) {
            return false;
        }
        layout = k21;
    } else {
        // Any other major: the two regions, text item 16 and the memory size word; major 0 as major 1 of the
        // same minor, major 3 and above as 2.x.
        if (itemId != 10 && itemId != 16 && itemId != 22 && itemId != 26) {
            return false;
        }
        layout = major == 0 ? (minor <= 3 ? k10 + minor : k13) : k21;
        if (itemId == 26) {
            return SetItemDescriptor(descriptor, kAreaMemory, 62, 2, kWholeByte, kWholeByte, false);
        }
    }

    const Row& row = kTable[itemId];
    const Cell& cell = row.cells[layout];
    if (cell.address < 0) {
        return false;
    }
    uint32_t address = static_cast<uint32_t>(cell.address);
    uint8_t mask = cell.mask;
    uint32_t length = cell.length != 0 ? cell.length : ReadingsLength();
    if (channel == 1) {
        if (itemId == 12) {
            mask = 0xF0;
        }
        const int16_t second = layout == k20 ? row.second20 : layout == k21 ? row.second21 : -1;
        if (second >= 0) {
            // Channel 1's low limit shares byte 73 with the time-zone items (2.x), its item 6 byte 64 with the
            // counter items 20 and 21 (2.0): a one-channel logger has neither.
            const bool collides = (itemId == 27) || (itemId == 6 && layout == k20);
            if (collides && ChannelCount() < 2) {
                return false;
            }
            address = static_cast<uint32_t>(second);
        }
    }
    return SetItemDescriptor(descriptor, kAreaMemory, address, length, mask, kWholeByte, false);
}

uint32_t Type4Model::HasItem(ByteBuffer& block, uint32_t itemId, uint32_t channel) {
    return logger_items::ItemInBlock(*this, block, itemId, channel);
}

} // namespace kx
