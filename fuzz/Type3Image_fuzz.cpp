// The type-3 logger's status replies and memory images through decoding and the download: the status reply to
// the model's identity and its OnReply, the header to the read plan, the whole image to DecodeImage into
// guarded records, then the memory to the device's read side and the readings out of it by the download's
// decoder into an array as long as the count the decode gave. What a logger answers is outside input. The
// input's form is in fuzz/Type3ImageInput.h.
//
// Seeds (fuzz/corpus/Type3Image): the simulated logger's memory and status reply of each sample scenario and
// the damaged images of the bad-input table, written by
// tests/library/devices/loggers/type3/Type3BadInput_test.cpp.
//
// Invariants: nothing is written past a caller's record or array; a decode that answers gives at most the
// layout's ring of readings, and the download writes no more entries than that count; a decode that refuses
// says why (a code).
#include "fuzz/Type3ImageInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr) {
        return 0;
    }
    const kx::type3input::Outcome out = kx::type3input::Run(data, size);
    if (!out.guardsIntact || (out.decoded && out.count > out.capacity) || (!out.decoded && out.decodeCode == 0) ||
        (out.readingsRead && out.readingsWritten > out.count)) {
        std::abort();
    }
    return 0;
}
