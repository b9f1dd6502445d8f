#pragma once

#include <cstddef>
#include <cstdint>

// Helpers for caller records that begin with a u32 holding their own size in bytes.
namespace kx {

// Steps over n records (n is taken as 16 bits) of a packed chain of such records. Null or n = 0 give
// the record back unchanged. A record whose size field is below 4 (it could not hold itself), or a
// step that would leave the chain's bytes, ends the walk with null.
void* NthSizedRecord(void* record, uint32_t n, size_t chainBytes = SIZE_MAX);
const void* NthSizedRecord(const void* record, uint32_t n, size_t chainBytes = SIZE_MAX);

// Zeroes bytes 4 to size - 1 of a record, keeping its size field; nothing for null or size 4 or less.
void ZeroRecordBody(void* record, uint32_t size);

} // namespace kx
