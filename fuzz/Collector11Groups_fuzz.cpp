// The type-11 collector's data areas through the group parse and the header walk: the wanted group split into
// a type-3 logger's blocks and decoded into guarded records from the whole area, then the area read in blocks
// of a random size as the read list reads it (the header walk deciding which it needs), and the same parse and
// decode from what the walk read. What a collector holds is outside input. The input's form is in
// fuzz/Collector11GroupsInput.h.
//
// Seeds (fuzz/corpus/Collector11Groups): data areas of groups the simulated collector builds from the type-3
// sample scenarios, and the damaged groups of the bad-input table, written by
// tests/library/devices/loggers/type11/Type11BadInput_test.cpp.
//
// Invariants: nothing is written past a caller's record; the walk ends and never passes more than one group
// past the wanted one; the device state is the request's again after a decode; in readings mode the parse and
// the decode from what the walk read give the codes of those from the whole area (the walk skips nothing the
// wanted group needs).
#include "fuzz/Collector11GroupsInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr) {
        return 0;
    }
    const kx::collector11input::Outcome out = kx::collector11input::Run(data, size);
    const bool checked = size > 0 && (data[0] & 1u) != 0;
    if (!out.guardsIntact || !out.walkEnded || !out.stateBack) {
        std::abort();
    }
    if (checked && (out.walkParseCode != out.parseCode || out.walkDecodeCode != out.decodeCode)) {
        std::abort();
    }
    return 0;
}
