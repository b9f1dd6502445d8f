/*
 * Maps a product-line kind or a device type to fixed names. The three getters by kind share one
 * table lookup, so an unknown kind falls back to the same entry for all of them. The root, INI and
 * model names decide where settings are stored, so changing one makes values saved under the old
 * name unreachable. The answers are string literals, which callers may keep without freeing.
 */
#include "core/settings/ProductLines.h"

#include <iterator>

namespace kx {

namespace {

struct ProductLineNames {
    const char* registryRoot;
    const char* iniFileName;
    const char* interfaceBaseName;
};

constexpr ProductLineNames kKelvraVmq = {"Software\\Kelvra VMQ", "KVAPI.INI", "KVIFACE"};

// By product-line kind; kind 0 stands for every kind without an entry and takes kind 7's names.
constexpr ProductLineNames kProductLines[] = {
    kKelvraVmq,
    {"Software\\Haldrun", "HDAPI.INI", "HDIFACE"},
    {"Software\\Haldrun", "HDAPI.INI", "HDIFACE"},
    {"Software\\Vosk Recorders", "VKAPI.INI", "VKIFACE"},
    {"Software\\Vosk Recorders", "VRAPI.INI", "VRIFACE"},
    {"Software\\Vosk Recorders", "VSAPI.INI", "VSIFACE"},
    {"Software\\Vosk Recorders", "VDAPI.INI", "VDIFACE"},
    kKelvraVmq,
    {"Software\\Vosk Recorders", "VBAPI.INI", "VBIFACE"},
    {"Software\\Kelvra VMQ", "KXAPI.INI", "KXIFACE"},
    {"Software\\Trobel Instruments", "TBAPI.INI", "TBIFACE"},
    {"Software\\Trobel Instruments", "TIAPI.INI", "TIIFACE"},
    {"Software\\Glenmoor Radiant Sages International", "GRAPI.INI", "GRIFACE"},
    {"Software\\Juniver Engineering", "JEAPI.INI", "JEIFACE"},
};

const ProductLineNames& NamesOf(uint32_t kind) {
    // The table covers kinds 0 to 13; kind 14 and above take entry 0. The kind is unsigned, so
    // this one comparison is enough.
    return kind < std::size(kProductLines) ? kProductLines[kind] : kProductLines[0];
}

} // namespace

const char* GetRegistryRoot(uint32_t kind) {
    return NamesOf(kind).registryRoot;
}

const char* GetIniFileName(uint32_t kind) {
    return NamesOf(kind).iniFileName;
}

const char* GetInterfaceBaseName(uint32_t kind) {
    return NamesOf(kind).interfaceBaseName;
}

// Names are not unique: types 5, 9 and 11 share one, so a name alone cannot identify a type. Types
// without a case, such as 1 and 10, get the last name.
const char* GetModelName(uint32_t deviceType) {
    switch (deviceType) {
    case 2:
        return "Kelvra";
    case 3:
        return "Kelvra Pocket";
    case 4:
        return "Plumastine";
    case 5:
    case 9:
    case 11:
        return "Skellomatic";
    case 6:
        return "QDV";
    case 7:
        return "Kestralogix";
    case 8:
        return "Expert Bridge";
    case 12:
        return "Savant Pocket";
    case 13:
        return "Plumastine Display";
    case 14:
        return "Kelvra Savant Pocket";
    default:
        return "Kelvra Cadet";
    }
}

const char* GetPlatformName() {
    return "WINNT";
}

} // namespace kx
