#pragma once

#include <cstdint>

// The connection's table of password entries. Only the override flag lives here yet: the progress
// callback runs with it cleared.
namespace kx {

struct EntryTable {
    uint16_t overrideFlags = 0;
    void Clear() { overrideFlags = 0; }
};

} // namespace kx
