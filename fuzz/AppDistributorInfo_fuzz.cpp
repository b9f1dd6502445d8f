// Random files read as the distributor information file, each as given and once more with its last four bytes
// replaced by the right CRC-32 (so the checks behind the CRC, on the record size, are reached too), into
// caller records of several sizes. Nothing may crash or read out of bounds; the reader may touch only the
// record's bytes after its size field; an invalid file leaves them all zero and a valid one the file's record
// body, as far as both records reach.
#include "app/shared/Checksum.h"
#include "app/shared/DistributorInfo.h"
#include "platform/ByteOrder.h"

#include "fuzz/FuzzScratchFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;
constexpr uint32_t kRecordSizes[] = {kx::app::kDistributorRecordSize, 0, 4, 5, 100};

// Each file is held in memory and read through its path.
kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-distributor-fuzz");
    return file;
}

const std::string& ScratchPath() {
    return Input().Path();
}

void ReadInto(const std::vector<uint8_t>& file, uint32_t recordSize) {
    std::vector<uint8_t> buffer(std::max<size_t>(recordSize, 4) + kGuardBytes, kGuard);
    kx::platform::StoreLE32(buffer.data(), recordSize);
    const bool valid = kx::app::ReadDistributorInfo(ScratchPath(), buffer.data());
    if (kx::platform::LoadLE32(buffer.data()) != recordSize) {
        std::abort();
    }
    for (size_t i = std::max<size_t>(recordSize, 4); i < buffer.size(); ++i) {
        if (buffer[i] != kGuard) {
            std::abort();
        }
    }
    if (recordSize <= 4) {
        return;
    }
    size_t copied = 0;
    if (valid) {
        // A valid file is longer than its header and CRC and holds its whole record before the CRC.
        if (file.size() <= 44) {
            std::abort();
        }
        const uint32_t fileRecordSize = kx::platform::LoadLE32(file.data() + 36);
        if (fileRecordSize < 4 || fileRecordSize > file.size() - 40) {
            std::abort();
        }
        copied = std::min(recordSize, fileRecordSize) - 4;
        if (std::memcmp(buffer.data() + 4, file.data() + 40, copied) != 0) {
            std::abort();
        }
    }
    for (size_t i = 4 + copied; i < recordSize; ++i) {
        if (buffer[i] != 0) {
            std::abort();
        }
    }
}

void ReadFile(const std::vector<uint8_t>& file) {
    if (!Input().Hold(file.data(), file.size())) {
        return;
    }
    for (const uint32_t recordSize : kRecordSizes) {
        ReadInto(file, recordSize);
    }
    if (kx::app::ReadDistributorInfo(ScratchPath(), nullptr) && file.size() <= 44) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    ReadFile(file);
    if (file.size() > 4) {
        kx::app::ChecksumState state;
        state.type = kx::app::kChecksumCrc32;
        if (kx::app::ComputeChecksum(state, file.data(), file.size() - 4)) {
            std::memcpy(file.data() + file.size() - 4, state.value, 4);
            ReadFile(file);
        }
    }
    return 0;
}
