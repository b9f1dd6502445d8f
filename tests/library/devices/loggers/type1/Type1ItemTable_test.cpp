/*
 * Compares the descriptor GetItem fills for an item with a table of expected places, then checks
 * whether HasItem finds an item in a given block of memory. Small constexpr helpers build the
 * expected places, so a table row is short enough to read as identity, item, channel and place. A
 * test first gives a new model its identity and, where needed, the start of its data area, and
 * only then asks, because the answers depend on both. The table tests build one model per case, so
 * no case can lean on the state another left behind.
 */
#include "tests/library/devices/loggers/type1/Type1ItemsTesting.h"

#include <gtest/gtest.h>

#include <string>

// The item table: every row on each generation it lists (by revision and model id where the row depends on
// them), per channel, and the items a generation does not have.
namespace kx::type1test {
namespace {

// What GetItem should report. Area 3 is the configuration area and area 4 the data area. The mask
// says which bits of the byte belong to the item, with 255 for whole bytes. Without present the
// other fields mean nothing and are not compared.
struct Place {
    bool present = false;
    uint32_t area = 0;
    uint32_t address = 0;
    uint32_t length = 0;
    uint8_t mask = 255;
    bool inverted = false;
};

// The item does not exist for that identity: GetItem returns false.
constexpr Place kNone{};
// Not the same as kNone: GetItem returns true, but the descriptor has area 0, address 0 and length
// 0. Item 7 on generations 2 and 4 and some items of an unknown generation answer this way.
constexpr Place kEmpty{true, 0, 0, 0, 255, false};
// A place in the configuration area, by its absolute address. C(7, 2) is the two whole bytes 7 and
// 8; C(23, 1, 128, true) is the top bit of byte 23, read inverted.
constexpr Place C(uint32_t address, uint32_t length = 1, uint8_t mask = 255, bool inverted = false) {
    return Place{true, 3, address, length, mask, inverted};
}
// Some bits of one configuration byte. Cb(16, 15) and Cb(16, 240) are its low and high half, which
// is how item 12 keeps two channels in one byte.
constexpr Place Cb(uint32_t address, uint8_t mask) {
    return C(address, 1, mask);
}
// A place in the data area, given as an offset from its start, so the rows hold whatever the value
// of kDataStart is. D(18, 2) is expected at kDataStart + 18.
constexpr Place D(uint32_t offset, uint32_t length, uint8_t mask = 255) {
    return Place{true, 4, kDataStart + offset, length, mask, false};
}
// Some bits of one data-area byte. Per-channel bits often lie four bytes apart: item 2 is Db(7,
// 32) for channel 0 and Db(11, 32) for channel 1.
constexpr Place Db(uint32_t offset, uint8_t mask) {
    return D(offset, 1, mask);
}

// Generations, revisions and model ids. Capability 6 (items 2 to 9): G1r1, G2r1 and up, G3r2 and up, G4.
constexpr Identity G1r0{1, 0, 0}, G1r1{1, 1, 0}, G1r2{1, 2, 0};
// The revisions sit on both sides of each change the rows look for. Revision 1 brings items 2 to
// 9. Revision 4 moves several configuration items up: item 13 goes from address 7 to 8, and item
// 48 from address 9 with 3 bytes to address 10 with 4. Model id 1 at revision 2 matters for one
// bit, which is item 24 for id 0 and item 51 for id 1.
constexpr Identity G2r0{2, 0, 0}, G2r1{2, 1, 0}, G2r2{2, 2, 0}, G2r2id1{2, 2, 1}, G2r3{2, 3, 0}, G2r4{2, 4, 0};
// Items 2 to 9 start at revision 2 here. Revision 3 makes the same address moves as generation 2
// revision 4, and adds items such as 17, 23, 42 and 43.
constexpr Identity G3r0{3, 0, 0}, G3r1{3, 1, 0}, G3r2{3, 2, 0}, G3r3{3, 3, 0};
// Keeps the lower addresses of the early revisions, such as 7 for item 13, but has items of its
// own from 69 on. Items 35 and 36 lie in byte 76 for both channels, where generation 2 uses 69 and
// 76.
constexpr Identity G4{4, 0, 0};
// Has no data area, so items that live there are absent. Its items 62, 63 and 81 exist for channel
// 1 alone, at the addresses where generation 1 has them for channel 0.
constexpr Identity G9{9, 0, 0};
// Stands for a generation the table does not know. Items 12 to 15 and 41 still succeed with an
// empty place, while the others tried fail.
constexpr Identity G5{5, 0, 0};

// One question and its expected answer. The rows are samples at the points where an answer
// changes, so a new revision rule needs rows on both sides of its limit.
struct Row {
    Identity identity;
    uint32_t item;
    uint32_t channel;
    Place place;
};

// clang-format off
const Row kRows[] = {
    // 0
    {G1r1, 0, 0, kNone}, {G2r1, 0, 0, Cb(23, 16)}, {G3r0, 0, 0, Cb(23, 16)}, {G4, 0, 0, Cb(23, 16)}, {G9, 0, 0, kNone},
    // 1
    {G2r0, 1, 0, Cb(70, 128)}, {G2r0, 1, 1, Cb(77, 128)}, {G3r3, 1, 0, kNone}, {G4, 1, 0, kNone}, {G1r1, 1, 0, kNone},
    // 2 to 9: generation 1 in byte 17, the others in the data area; only with capability 6
    {G1r1, 2, 0, Cb(17, 8)}, {G2r1, 2, 0, Db(7, 32)}, {G2r1, 2, 1, Db(11, 32)}, {G3r2, 2, 1, Db(11, 32)},
    {G4, 2, 0, Db(7, 32)}, {G9, 2, 0, kNone},
    {G1r1, 3, 0, Cb(17, 240)}, {G1r1, 3, 1, Cb(17, 240)}, {G2r1, 3, 0, Db(12, 240)}, {G2r1, 3, 1, Db(13, 240)},
    {G4, 3, 7, Db(13, 240)},
    {G1r1, 4, 0, Cb(17, 4)}, {G3r3, 4, 0, Db(7, 16)}, {G4, 4, 1, Db(11, 16)},
    {G1r1, 5, 0, C(19)}, {G2r1, 5, 0, D(15, 1)}, {G4, 5, 1, D(17, 1)},
    {G1r1, 6, 0, Cb(17, 1)}, {G2r4, 6, 0, Db(7, 4)}, {G3r2, 6, 1, Db(11, 4)},
    {G1r1, 7, 0, C(23, 1, 128, true)}, {G2r1, 7, 0, kEmpty}, {G4, 7, 1, kEmpty}, {G9, 7, 0, kNone},
    {G1r1, 8, 0, C(18)}, {G3r3, 8, 0, D(14, 1)}, {G2r1, 8, 1, D(16, 1)},
    {G1r1, 9, 0, Cb(17, 2)}, {G2r1, 9, 0, Db(7, 8)}, {G4, 9, 1, Db(11, 8)},
    // without capability 6 none of 2 to 9
    {G1r0, 2, 0, kNone}, {G1r0, 3, 0, kNone}, {G1r0, 9, 0, kNone}, {G2r0, 2, 0, kNone}, {G2r0, 5, 1, kNone},
    {G3r1, 4, 0, kNone}, {G3r1, 8, 0, kNone}, {G1r2, 7, 0, C(23, 1, 128, true)},
    // 10: the whole configuration area
    {G1r0, 10, 0, C(0, 48)}, {G2r0, 10, 0, C(0, 96)}, {G3r0, 10, 0, C(0, 96)}, {G4, 10, 0, C(0, 96)}, {G9, 10, 0, C(0, 48)},
    // 11
    {G2r0, 11, 0, C(64)}, {G3r3, 11, 1, C(64)}, {G4, 11, 0, C(64)}, {G1r1, 11, 0, kNone}, {G9, 11, 0, kNone},
    // 12
    {G1r0, 12, 0, Cb(16, 15)}, {G1r0, 12, 1, Cb(16, 240)}, {G2r3, 12, 0, Cb(16, 15)}, {G2r4, 12, 0, Cb(19, 15)},
    {G2r4, 12, 1, Cb(19, 240)}, {G3r2, 12, 0, Cb(16, 15)}, {G3r3, 12, 1, Cb(19, 240)}, {G4, 12, 1, Cb(16, 240)},
    {G9, 12, 0, Cb(20, 15)}, {G9, 12, 1, Cb(20, 240)},
    // 13
    {G1r0, 13, 0, C(7, 2)}, {G2r3, 13, 0, C(7, 2)}, {G2r4, 13, 0, C(8, 2)}, {G3r2, 13, 0, C(7, 2)},
    {G3r3, 13, 0, C(8, 2)}, {G4, 13, 0, C(7, 2)}, {G9, 13, 0, C(9, 2)},
    // 14, 15
    {G1r0, 14, 0, C(21, 2)}, {G3r0, 14, 0, C(21, 2)}, {G9, 14, 0, C(22, 2)},
    {G1r0, 15, 0, Cb(23, 64)}, {G4, 15, 0, Cb(23, 64)}, {G9, 15, 0, Cb(24, 64)},
    // 16
    {G1r0, 16, 0, C(32, 16)}, {G2r0, 16, 0, C(32, 24)}, {G3r3, 16, 0, C(32, 24)}, {G4, 16, 0, C(32, 24)},
    {G9, 16, 0, C(32, 16)},
    // 17
    {G2r0, 17, 0, Db(7, 2)}, {G4, 17, 1, Db(11, 2)}, {G3r2, 17, 0, kNone}, {G3r3, 17, 1, Db(11, 2)},
    {G1r1, 17, 0, kNone}, {G9, 17, 0, kNone},
    // 18 to 21
    {G2r0, 18, 0, Db(3, 4)}, {G3r0, 19, 0, Db(3, 32)}, {G4, 20, 1, Db(3, 1)}, {G3r3, 21, 0, Db(3, 8)},
    {G1r1, 18, 0, kNone}, {G9, 21, 0, kNone},
    // 22, 23
    {G2r0, 22, 0, Db(3, 2)}, {G4, 22, 0, Db(3, 2)}, {G3r3, 22, 0, kNone},
    {G2r0, 23, 0, Db(3, 16)}, {G4, 23, 0, Db(3, 16)}, {G3r3, 23, 0, Db(3, 16)}, {G3r2, 23, 0, kNone},
    // 24 and 51 share the bit by revision and model id
    {G2r1, 24, 0, Db(3, 64)}, {G2r2, 24, 0, Db(3, 64)}, {G2r2id1, 24, 0, kNone}, {G2r3, 24, 0, kNone},
    {G4, 24, 0, kNone}, {G3r3, 24, 0, kNone},
    {G2r1, 51, 0, kNone}, {G2r2, 51, 0, kNone}, {G2r2id1, 51, 0, Db(3, 64)}, {G2r3, 51, 0, Db(3, 64)},
    {G4, 51, 0, Db(3, 64)}, {G3r3, 51, 0, kNone}, {G1r1, 51, 0, kNone},
    // 25
    {G2r0, 25, 0, Db(3, 128)}, {G4, 25, 0, Db(3, 128)}, {G3r3, 25, 0, kNone},
    // 26
    {G2r0, 26, 1, Db(11, 128)}, {G3r3, 26, 0, Db(7, 128)}, {G3r3, 26, 1, kNone}, {G4, 26, 0, Db(7, 128)},
    // 27 to 34: not on generation 3 (28 and 30 are)
    {G2r0, 27, 0, Db(6, 24)}, {G4, 27, 1, Db(10, 24)}, {G3r3, 27, 0, kNone},
    {G2r0, 28, 0, Db(6, 128)}, {G3r0, 28, 1, Db(10, 128)}, {G4, 28, 0, Db(6, 128)},
    {G2r0, 29, 1, Db(10, 7)}, {G4, 29, 0, Db(6, 7)}, {G3r3, 29, 0, kNone},
    {G2r0, 30, 0, Db(6, 32)}, {G3r3, 30, 1, Db(10, 32)}, {G4, 30, 0, Db(6, 32)},
    {G2r0, 31, 0, Db(7, 1)}, {G4, 31, 1, Db(11, 1)}, {G3r3, 31, 0, kNone},
    {G2r0, 32, 0, Db(6, 64)}, {G4, 32, 1, Db(10, 64)}, {G3r3, 32, 0, kNone},
    {G2r0, 33, 1, Db(11, 64)}, {G4, 33, 0, Db(7, 64)}, {G3r3, 33, 0, kNone},
    {G2r0, 34, 0, D(18, 2)}, {G4, 34, 1, D(20, 2)}, {G3r3, 34, 0, kNone}, {G1r1, 34, 0, kNone},
    // 35, 36
    {G2r0, 35, 0, Cb(69, 240)}, {G3r0, 35, 1, Cb(76, 240)}, {G4, 35, 0, Cb(76, 240)}, {G4, 35, 1, Cb(76, 240)},
    {G2r0, 36, 1, Cb(76, 15)}, {G3r3, 36, 0, Cb(69, 15)}, {G4, 36, 0, Cb(76, 15)}, {G1r1, 36, 0, kNone},
    {G9, 35, 0, kNone},
    // 37 to 40
    {G2r0, 37, 0, C(64, 32)}, {G3r3, 37, 0, C(64, 32)}, {G4, 37, 0, C(64, 32)}, {G1r1, 37, 0, kNone}, {G9, 37, 0, kNone},
    {G2r0, 38, 0, C(63)}, {G4, 38, 0, C(63)}, {G9, 38, 0, kNone},
    {G2r0, 39, 0, Cb(64, 15)}, {G3r0, 39, 1, Cb(64, 240)}, {G4, 39, 1, Cb(64, 240)}, {G1r1, 39, 0, kNone},
    {G2r0, 40, 0, C(67, 2)}, {G3r0, 40, 1, C(74, 2)}, {G4, 40, 1, C(74, 2)}, {G9, 40, 0, kNone},
    // 41
    {G1r0, 41, 0, C(20)}, {G2r0, 41, 0, C(20)}, {G3r3, 41, 0, C(20)}, {G4, 41, 0, C(20)}, {G9, 41, 0, C(21)},
    // 42, 43
    {G3r3, 42, 0, Cb(23, 128)}, {G3r3, 43, 0, Cb(23, 16)}, {G3r2, 42, 0, kNone}, {G2r4, 43, 0, kNone},
    {G4, 42, 0, kNone},
    // 44, 45
    {G3r0, 44, 0, C(64, 8)}, {G3r3, 44, 1, C(64, 8)}, {G2r4, 44, 0, kNone}, {G4, 44, 0, kNone},
    {G3r0, 45, 0, C(72, 12)}, {G3r3, 45, 1, C(84, 12)}, {G3r3, 45, 2, kNone}, {G2r4, 45, 0, kNone},
    {G4, 45, 0, kNone},
    // 46: the whole data area, absent without one
    {G2r0, 46, 0, D(0, 32)}, {G4, 46, 0, D(0, 32)}, {G1r1, 46, 0, kNone}, {G9, 46, 0, kNone},
    // 47: not while capability 7 holds without capability 53
    {G1r0, 47, 0, Cb(4, 1)}, {G1r1, 47, 0, kNone}, {G2r1, 47, 0, Cb(4, 1)}, {G2r2, 47, 0, kNone},
    {G2r4, 47, 0, Cb(4, 1)}, {G3r0, 47, 0, Cb(4, 1)}, {G3r3, 47, 0, Cb(4, 1)}, {G4, 47, 0, kNone},
    {G9, 47, 0, Cb(4, 1)},
    // 48
    {G1r0, 48, 0, C(9, 3)}, {G2r3, 48, 0, C(9, 3)}, {G2r4, 48, 0, C(10, 4)}, {G3r2, 48, 0, C(9, 3)},
    {G3r3, 48, 0, C(10, 4)}, {G4, 48, 0, C(9, 3)}, {G9, 48, 0, C(11, 4)},
    // 49, 50
    {G1r0, 49, 0, Cb(26, 127)}, {G1r1, 49, 0, kNone}, {G1r2, 49, 0, Cb(26, 127)}, {G2r0, 49, 0, Cb(26, 127)},
    {G3r3, 49, 0, Cb(26, 127)}, {G4, 49, 0, Cb(26, 127)}, {G9, 49, 0, kNone},
    {G1r0, 50, 0, Cb(26, 128)}, {G1r1, 50, 0, kNone}, {G2r4, 50, 0, Cb(26, 128)}, {G9, 50, 0, kNone},
    // 52
    {G1r0, 52, 0, C(17, 3)}, {G1r1, 52, 0, kNone}, {G2r3, 52, 0, C(17, 3)}, {G2r4, 52, 0, kNone},
    {G3r2, 52, 0, C(17, 3)}, {G3r3, 52, 0, kNone}, {G4, 52, 0, C(17, 3)}, {G9, 52, 0, kNone},
    // 53: the logged data behind the configuration area
    {G1r0, 53, 0, C(48, 2000)}, {G9, 53, 0, C(48, 2000)}, {G2r0, 53, 0, C(96, 0x3000)},
    // 54, 56, 67: generation 9 only
    {G9, 54, 0, C(7)}, {G1r0, 54, 0, kNone}, {G4, 54, 0, kNone},
    {G9, 56, 0, C(8)}, {G2r0, 56, 0, kNone},
    {G9, 67, 0, Cb(24, 16)}, {G4, 67, 0, kNone},
    // 55
    {G1r0, 55, 0, C(4)}, {G2r3, 55, 0, C(4)}, {G2r4, 55, 0, C(5)}, {G3r2, 55, 0, C(4)}, {G3r3, 55, 0, C(5)},
    {G4, 55, 0, C(4)}, {G9, 55, 0, C(4)},
    // 57
    {G1r0, 57, 0, C(12)}, {G2r3, 57, 0, C(12)}, {G2r4, 57, 0, C(14)}, {G3r2, 57, 0, C(12)}, {G3r3, 57, 0, C(14)},
    {G4, 57, 0, C(12)}, {G9, 57, 0, C(15)},
    // 59
    {G2r0, 59, 0, D(4, 2)}, {G4, 59, 1, D(8, 2)}, {G3r3, 59, 0, D(4, 2)}, {G1r1, 59, 0, kNone},
    // 60
    {G1r0, 60, 0, C(5, 2)}, {G2r3, 60, 0, C(5, 2)}, {G2r4, 60, 0, C(6, 2)}, {G3r2, 60, 0, C(5, 2)},
    {G3r3, 60, 0, C(6, 2)}, {G4, 60, 0, C(5, 2)}, {G9, 60, 0, C(5, 2)},
    // 61
    {G2r0, 61, 0, C(61, 2)}, {G4, 61, 0, C(61, 2)}, {G1r0, 61, 0, kNone}, {G9, 61, 0, kNone},
    // 62, 63, 81: generation 9 only for the second channel
    {G1r0, 62, 0, C(27, 2)}, {G2r0, 62, 0, C(27, 2)}, {G2r0, 62, 1, C(56, 2)}, {G4, 62, 1, C(56, 2)},
    {G9, 62, 0, kNone}, {G9, 62, 1, C(27, 2)},
    {G1r0, 63, 0, C(29, 2)}, {G3r3, 63, 0, C(29, 2)}, {G3r3, 63, 1, C(58, 2)}, {G9, 63, 0, kNone},
    {G9, 63, 1, C(29, 2)},
    {G1r0, 81, 0, C(31)}, {G2r0, 81, 0, C(31)}, {G4, 81, 1, C(60)}, {G9, 81, 0, kNone}, {G9, 81, 1, C(31)},
    // 64
    {G2r0, 64, 0, Cb(23, 128)}, {G4, 64, 0, Cb(23, 128)}, {G3r3, 64, 0, kNone}, {G1r1, 64, 0, kNone},
    // 66, 68
    {G1r0, 66, 0, C(24, 2)}, {G3r0, 66, 0, C(24, 2)}, {G9, 66, 0, C(25, 2)},
    {G1r0, 68, 0, Cb(23, 32)}, {G4, 68, 0, Cb(23, 32)}, {G9, 68, 0, Cb(24, 32)},
    // 69 to 75: generation 4 only
    {G4, 69, 0, C(68, 2)}, {G4, 70, 0, C(66, 2)}, {G4, 71, 0, C(65)}, {G4, 72, 0, C(74, 2)}, {G4, 73, 0, C(72, 2)},
    {G4, 75, 0, C(70)}, {G2r4, 69, 0, kNone}, {G3r3, 71, 0, kNone}, {G9, 75, 0, kNone},
    // 76 to 79
    {G1r0, 76, 0, kNone}, {G2r0, 76, 0, Cb(23, 4)}, {G9, 76, 0, Cb(24, 4)},
    {G1r0, 77, 0, C(0, 4)}, {G3r0, 77, 0, C(0, 4)}, {G9, 77, 0, C(0, 4)},
    {G1r0, 78, 0, Cb(0, 128)}, {G4, 78, 0, Cb(0, 128)}, {G9, 78, 0, Cb(0, 128)},
    {G1r0, 79, 0, Cb(23, 8)}, {G2r0, 79, 0, Cb(23, 8)}, {G9, 79, 0, Cb(24, 8)},
    // 80
    {G1r0, 80, 0, C(13, 3)}, {G2r3, 80, 0, C(13, 3)}, {G2r4, 80, 0, C(15, 4)}, {G3r2, 80, 0, C(13, 3)},
    {G3r3, 80, 0, C(15, 4)}, {G4, 80, 0, C(13, 3)}, {G9, 80, 0, C(16, 4)},
    // 82 to 85
    {G2r0, 82, 0, C(71)}, {G2r0, 82, 1, C(78)}, {G4, 82, 0, kNone}, {G4, 82, 1, C(71)}, {G3r3, 82, 1, kNone},
    {G2r0, 83, 0, Cb(70, 15)}, {G2r0, 84, 1, Cb(77, 64)}, {G2r0, 85, 0, Cb(70, 128)}, {G4, 83, 0, kNone},
    // 86: none on generation 3, whose point tables (item 45) take those bytes
    {G2r0, 86, 0, C(79, 5)}, {G2r0, 86, 1, C(84, 5)}, {G3r0, 86, 1, kNone}, {G3r3, 86, 0, kNone},
    {G4, 86, 0, C(77, 5)}, {G4, 86, 1, C(77, 5)}, {G1r0, 86, 0, kNone},
    // 87, 88
    {G1r0, 87, 0, Cb(23, 3)}, {G3r3, 87, 0, Cb(23, 3)}, {G9, 87, 0, Cb(24, 3)},
    {G2r0, 88, 0, C(65, 2)}, {G4, 88, 1, C(72, 2)}, {G9, 88, 0, kNone},
    // no place on any generation
    {G1r1, 58, 0, kNone}, {G2r4, 65, 0, kNone}, {G4, 74, 0, kNone}, {G9, 89, 0, kNone}, {G4, 1000, 0, kNone},
    // an unknown generation: items 12 to 15 and 41 answer with no place, every other item fails
    {G5, 12, 0, kEmpty}, {G5, 13, 0, kEmpty}, {G5, 14, 0, kEmpty}, {G5, 15, 0, kEmpty}, {G5, 41, 0, kEmpty},
    {G5, 10, 0, kNone}, {G5, 77, 0, kNone}, {G5, 87, 0, kNone},
};
// clang-format on

std::string Describe(const Row& row) {
    // Names the row in a failure message, for example "generation 2.4 id 0, item 12, channel 1".
    return "generation " + std::to_string(row.identity.generation) + "." + std::to_string(row.identity.revision) +
           " id " + std::to_string(row.identity.modelId) + ", item " + std::to_string(row.item) + ", channel " +
           std::to_string(row.channel);
}

TEST(Type1ItemTable, EveryRowOnEachGeneration) {
    ScopedConnection connection;
    for (const Row& row : kRows) {
        SCOPED_TRACE(Describe(row));
        TestModel model(connection.get());
        SetIdentity(model, row.identity);
        // Generations 2 to 4 have a data area. For the rest the start is 0, which means there is
        // none, and item 46 has to be absent.
        const bool middle = row.identity.generation >= 2 && row.identity.generation <= 4;
        model.SetDataAreaStart(middle ? kDataStart : 0);
        // Item 53 takes its length from this word on generation 2, so 0x3000 is expected there.
        // Generations 1 and 9 have to give 2000 bytes although the word is set here too.
        model.SetMemoryWord(0x3000);
        InfoItem item;
        // These leftovers matter most for the kEmpty rows: a GetItem that returned true without
        // resetting the descriptor would still show area 77 instead of 0.
        item.areaKind = 77; // GetItem starts from the empty descriptor
        item.flags = 0x8000;
        // A wrong answer ends the test at this row, and the trace above says which one it was.
        ASSERT_EQ(model.GetItem(item, row.item, row.channel), row.place.present);
        if (!row.place.present) {
            continue;
        }
        EXPECT_EQ(item.areaKind, row.place.area);
        EXPECT_EQ(item.address, row.place.address);
        EXPECT_EQ(item.length, row.place.length);
        EXPECT_EQ(item.formatCode, row.place.mask);
        // No row expects a second mask, so this stays at its whole-byte value throughout.
        EXPECT_EQ(item.secondFormatCode, 255);
        // Of the rows, only item 7 on generation 1 is inverted; it expects flag 1, and the others
        // expect the 0x8000 set above to be gone.
        EXPECT_EQ(item.flags, row.place.inverted ? 1 : 0);
    }
}

// Without a data-area start every data-area item is absent, the configuration items stay.
TEST(Type1ItemTable, DataAreaItemsNeedADataAreaStart) {
    ScopedConnection connection;
    TestModel model(connection.get());
    SetIdentity(model, G2r4);
    InfoItem item;
    // With a start set, generation 2 revision 4 has each of these for channel 0, so the missing
    // start is the only reason for them to fail. Item 51 is in the list because revision 3 and up
    // have it in place of item 24.
    for (uint32_t id : {2u, 3u, 17u, 18u, 26u, 34u, 46u, 51u, 59u}) {
        EXPECT_FALSE(model.GetItem(item, id, 0)) << "item " << id;
    }
    EXPECT_TRUE(model.GetItem(item, 12, 0));
    // The same item moves with the data-area start.
    model.SetDataAreaStart(4064);
    // Channel 1 has item 2 at offset 11, so a start of 4064 gives 4075. The model is the one that
    // had no start before, so the place is worked out at each call and not kept.
    ASSERT_TRUE(model.GetItem(item, 2, 1));
    EXPECT_EQ(item.address, 4064u + 11u);
}

// Area, address and length describe the block of memory that is searched, not the item. The
// expected value is 1 if the item counts as inside and 0 if not.
struct HasCase {
    const char* name;
    Identity identity;
    uint32_t item;
    uint32_t channel;
    uint32_t area;
    uint32_t address;
    uint32_t length;
    uint32_t expected;
};

// An item counts by its first byte, and the block's end is exclusive. With channel 1 of item 2 at
// 2027, the block of 8 bytes from 2020 reaches it and the one of 7 stops at 2026. Item 37 starts
// at 64, the last byte of a 65-byte block, and counts though 31 of its bytes lie beyond. In the
// last case area 0 and address 0 both match, so the zero length alone has to rule it out.
const HasCase kHasCases[] = {
    {"item inside the configuration block", G1r0, 41, 0, 3, 0, 48, 1},
    {"item 2 of generation 2 in the data area, first channel", G2r1, 2, 0, 4, kDataStart, 32, 1},
    {"the second channel's byte 2027 in a block from 2020", G2r1, 2, 1, 4, 2020, 8, 1},
    {"first byte at the block's end is outside", G2r1, 2, 1, 4, 2020, 7, 0},
    {"first byte before the block", G2r1, 2, 0, 4, 2024, 8, 0},
    {"another area kind", G1r0, 41, 0, 4, 0, 48, 0},
    {"item 7 of generation 2 has no length", G2r1, 7, 0, 3, 0, 96, 0},
    {"an item the generation lacks", G9, 0, 0, 3, 0, 48, 0},
    {"an item only partly inside counts by its first byte", G2r0, 37, 0, 3, 0, 65, 1},
    {"an unknown generation's place of no length", G5, 12, 0, 0, 0, 100, 0},
};

TEST(Type1ItemTable, HasItem) {
    ScopedConnection connection;
    for (const HasCase& c : kHasCases) {
        SCOPED_TRACE(c.name);
        TestModel model(connection.get());
        SetIdentity(model, c.identity);
        // The same rule as in the row test: a start for generations 2 to 4 and 0 for the others.
        // Without it the data-area cases would give 0 for the wrong reason.
        model.SetDataAreaStart(c.identity.generation >= 2 && c.identity.generation <= 4 ? kDataStart : 0);
        ByteBuffer block = MemoryBlock(c.area, c.address, c.length);
        EXPECT_EQ(model.HasItem(block, c.item, c.channel), c.expected);
    }
}

} // namespace
} // namespace kx::type1test
