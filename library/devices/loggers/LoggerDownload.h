#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The opening of a readings download the logger families share: the checks of the call, the records the
// information reads fill, and the two reads (the configuration, then the readings into the caller's record).
// What the rows hold and how they are decoded stays with each family.
namespace kx::logger_download {

// A channel record's kind slots and the scale word in each.
constexpr uint32_t kSlotScale = 66 + 2;
constexpr uint32_t kSlotSize = 108;
constexpr uint32_t kSlots = 16;

// A zeroed array of `size` bytes; null when the memory cannot be had.
std::unique_ptr<uint8_t[]> Zeroed(size_t size);

// The checks GetReadings opens with: a readings record (of kind 0, 1 or 2, its size at least the shortest
// record's; else 0x20000013), the family's model (0x20000029) and at least one channel (the model's
// capability 38; none: 0x2000001A, a logger without channels has no readings to give: said, not answered as an
// empty success). The channel count; 0 when a check failed (recorded).
uint16_t OpenReadings(const DeviceBase& device, bool familyModel, uint32_t kind, const uint8_t* record);

// The unit the caller's readings record asks for (its timed scale for kind 2, else its scale).
uint16_t WantedUnit(uint32_t kind, const uint8_t* record);

// The records one download reads into: the clock record, and the channel records, each with its size and
// every kind slot asking for the caller's unit.
class DownloadRecords {
public:
    // Makes the clock record and `count` channel records. 0, or the size that could not be had.
    uint32_t Make(uint32_t count, uint16_t wanted);

    uint8_t* Clock() const { return clock_.get(); }
    void** Pointers() { return pointers_.data(); }
    const uint8_t* const* Records() const { return records_.data(); }

private:
    std::unique_ptr<uint8_t[]> clock_;
    std::unique_ptr<uint8_t[]> channels_;
    std::vector<void*> pointers_;
    std::vector<const uint8_t*> records_;
};

// The configuration read: makes the records (`count` channel records asking for the unit `wanted`) and runs
// GetInfo (flags 0) with the request pointed at them. 1 when it went through; 0 when the records could not be
// had (0x20000041 with their size), the read failed (recorded) or, 0x20000024 recorded, a progress callback
// deleted the device meanwhile: the caller then returns 0 at once and touches nothing of the device.
int32_t ReadConfiguration(DeviceBase& device, DownloadRecords& records, InformationRequest& request, uint32_t count,
                          uint16_t wanted);

// What a GetReadings call asks for.
struct ReadingsCall {
    uint32_t kind = 0;
    uint8_t* record = nullptr;
    uint32_t channel = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t recent = 0;
};

// The readings read: the caller's record is the reading summary of the one channel asked for, and the only
// record of its chain (the other channel records keep what the configuration read put in them); its count
// starts at 0. On a line no reading an earlier call read of the area of the readings (`readingsArea`) stays
// behind: that area is read afresh, but for what this call has read of it already, and, for a family that
// names the area where the logger's standing lies (`standingArea`: its write position, its run), for the
// readings an earlier call read while the logger stood as it stands now (a download of one channel after
// another reads them once). GetInfo with the flags; the answer as ReadConfiguration's.
int32_t ReadReadings(DeviceBase& device, InformationRequest& request, const ReadingsCall& call, uint32_t readingsArea,
                     uint32_t flags, uint32_t standingArea = 0);

} // namespace kx::logger_download
