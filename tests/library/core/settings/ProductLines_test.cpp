/*
 * Pins the lookups that turn a product line number into a registry root, an INI file name and an
 * interface base name, a device type into a model name, and a 16-bit word into the index of its
 * lowest set bit. Most calls pass their number outright and need no set-up. The calls without an
 * argument use the current product line, so they pass only while no other test has left it
 * changed.
 */
#include "core/settings/FlagToIndex.h"
#include "core/settings/ProductLines.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(ProductLines, RegistryRootOfEveryKind) {
    // Kinds 7 and 9 have the same root as the unknown numbers 0, 14 and 0xFFFFFFFF, so the root
    // alone does not tell a known kind from an unknown one.
    const struct {
        uint32_t kind;
        const char* root;
    } cases[] = {
        {1, "Software\\Haldrun"},
        {2, "Software\\Haldrun"},
        {3, "Software\\Vosk Recorders"},
        {4, "Software\\Vosk Recorders"},
        {5, "Software\\Vosk Recorders"},
        {6, "Software\\Vosk Recorders"},
        {8, "Software\\Vosk Recorders"},
        {10, "Software\\Trobel Instruments"},
        {11, "Software\\Trobel Instruments"},
        {12, "Software\\Glenmoor Radiant Sages International"},
        {13, "Software\\Juniver Engineering"},
        {7, "Software\\Kelvra VMQ"},
        {9, "Software\\Kelvra VMQ"},
        {0, "Software\\Kelvra VMQ"},
        {14, "Software\\Kelvra VMQ"},
        {0xFFFFFFFF, "Software\\Kelvra VMQ"},
    };
    for (const auto& entry : cases) {
        EXPECT_STREQ(kx::GetRegistryRoot(entry.kind), entry.root) << entry.kind;
    }
}

TEST(ProductLines, FileNamesOfAKindAndOfUnknownKinds) {
    EXPECT_STREQ(kx::GetIniFileName(9), "KXAPI.INI");
    EXPECT_STREQ(kx::GetInterfaceBaseName(9), "KXIFACE");
    EXPECT_STREQ(kx::GetIniFileName(7), "KVAPI.INI");
    EXPECT_STREQ(kx::GetInterfaceBaseName(7), "KVIFACE");
    EXPECT_STREQ(kx::GetIniFileName(1), kx::GetIniFileName(2)); // kinds 1 and 2 share one entry
    for (uint32_t unknown : {0u, 14u, 1000u}) {
        EXPECT_STREQ(kx::GetIniFileName(unknown), "KVAPI.INI");
        EXPECT_STREQ(kx::GetInterfaceBaseName(unknown), "KVIFACE");
    }
    for (uint32_t kind = 0; kind <= 14; ++kind) {
        EXPECT_LE(std::strlen(kx::GetInterfaceBaseName(kind)), 8u) << kind;
    }
    // The library serves product line 9 unless told otherwise.
    EXPECT_EQ(kx::GetProductLine(), 9u);
    EXPECT_STREQ(kx::GetRegistryRoot(), "Software\\Kelvra VMQ");
    EXPECT_STREQ(kx::GetIniFileName(), "KXAPI.INI");
}

TEST(ProductLines, ModelNameOfEveryDeviceType) {
    const char* const expected[] = {
        "Kelvra Cadet", "Kelvra Cadet", "Kelvra",        "Kelvra Pocket",      "Plumastine",
        "Skellomatic",  "QDV",          "Kestralogix",   "Expert Bridge",      "Skellomatic",
        "Kelvra Cadet", "Skellomatic",  "Savant Pocket", "Plumastine Display", "Kelvra Savant Pocket",
        "Kelvra Cadet",
    };
    // The position in the array is the device type, so the order of the names is part of what is
    // tested.
    for (uint32_t type = 0; type < std::size(expected); ++type) {
        EXPECT_STREQ(kx::GetModelName(type), expected[type]) << type;
    }
    EXPECT_STREQ(kx::GetPlatformName(), "WINNT");
}

TEST(FlagToIndex, IndexOfTheLowestSetBit) {
    const struct {
        uint16_t flags;
        unsigned index;
    } cases[] = {
        {0x0000, 0}, {0x0001, 0},  {0x0002, 1},  {0x0003, 0}, {0x0006, 1},
        {0x0100, 8}, {0x8000, 15}, {0xC000, 14}, {0xFFFF, 0},
    };
    // 0x0006 has bits 1 and 2 set and gives 1. No bit set gives 0, the same as 0x0001, so a caller
    // that must tell them apart has to test for zero itself.
    for (const auto& entry : cases) {
        EXPECT_EQ(kx::FlagToIndex(entry.flags), entry.index) << std::hex << entry.flags;
    }
}

} // namespace
