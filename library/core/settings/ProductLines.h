#pragma once

#include "core/settings/ApplicationContext.h"

#include <cstdint>

// The names each product line uses: its settings root, its profile (INI) file, the base name of its
// interface files and the model names of the device types.
namespace kx {

// "Software\Kelvra VMQ" for kinds 7, 9 and every kind without an entry of its own.
const char* GetRegistryRoot(uint32_t kind = GetProductLine());
// "KXAPI.INI" for kind 9, "KVAPI.INI" for kind 7 (and unknown kinds).
const char* GetIniFileName(uint32_t kind = GetProductLine());
// At most 8 characters: "KXIFACE" for kind 9, "KVIFACE" for kind 7 (and unknown kinds).
const char* GetInterfaceBaseName(uint32_t kind = GetProductLine());
// The model name of a device type ("Kestralogix" for type 7); the same for every product line.
const char* GetModelName(uint32_t deviceType);
// The operating-system part of the comm-profile keys: "WINNT", so that the keys keep their usual names.
const char* GetPlatformName();

} // namespace kx
