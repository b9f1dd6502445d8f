#pragma once

#include "link/DeviceBase.h"

#include <cstdint>

// The current-readings call the logger families with packed probe records share.
namespace kx::logger_current {

// The most channels one call works with, and the size of a probe record.
constexpr uint32_t kMostChannels = 16;
constexpr uint32_t kEntrySize = 24;

// The channels of the mask among the first `count` (count at most 32).
uint32_t AskedChannels(uint32_t mask, uint32_t count);

// The checks of a current-readings call before anything is read: a model (else 0x20000029), a mask (else
// 0x20000013) and channels (the model's capability 38, not 0, else 0x2000001A). The model's channel count, or
// 0 with the failure recorded.
uint32_t CheckedChannelCount(const DeviceBase& device, const uint32_t* mask);

// Reads the current readings of the channels the mask asks for among the first `count` (kMostChannels at
// most) through an information read of the probe records. The records are packed, the caller's and the
// decode's alike: the n-th channel asked takes the n-th record (kEntrySize bytes: its size and, when the caller gives
// records, the unit at `unitOffset` taken from the caller's n-th record), and what comes back is packed by the channels
// that answered, with the mask cut to them. `items` may be null: nothing is copied then. 0 when the read
// failed (recorded) or the device went meanwhile: the caller then returns 0 at once.
int32_t ReadCurrentRecords(DeviceBase& device, uint8_t* items, uint32_t* mask, uint32_t count, uint32_t unitOffset);

} // namespace kx::logger_current
