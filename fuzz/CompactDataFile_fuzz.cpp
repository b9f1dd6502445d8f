// Random files opened as data files and driven through every reading operation of the compact data file:
// recognition and the header check, attributes, the item list (size query and fill), binding to a handle,
// the summary and the loading of log cycles into devices. Nothing may crash, leak or read out of bounds, a
// listed item's texts must lie inside the caller's buffer, and a load gives a device exactly when it succeeds.
#include "api/DeviceHandle.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Inside(const char* text, const uint8_t* begin, const uint8_t* end) {
    if (text == nullptr) {
        return true;
    }
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    return at >= begin && at < end && std::memchr(at, 0, static_cast<size_t>(end - at)) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is held in memory and read through its path; both ways of treating the cycles' checksums.
    static kx::fuzz::MemoryInputFile input("kx-compact-fuzz");
    return kx::fuzz::OpenDataFileInput(input, data, size, {.checksumsBothWays = true}, [](kx::FileStream& file) {
        kx::FileAttributes attributes{16, 0, 0, 0, 0};
        file.GetAttributes(&attributes);
        file.Unlock(nullptr, 2);
        file.Unlock("password", 1);

        uint32_t count = 0;
        uint32_t needed = 0;
        if (file.GetItems(nullptr, &count, &needed) != 0 && needed != 0 && needed < (1u << 24)) {
            std::vector<uint8_t> buffer(needed);
            uint32_t room = needed;
            if (file.GetItems(buffer.data(), &count, &room) != 0) {
                if (static_cast<uint64_t>(count) * KX_FILE_ITEM_SIZE > needed) {
                    std::abort();
                }
                const uint8_t* end = buffer.data() + buffer.size();
                for (uint32_t i = 0; i < count; ++i) {
                    KxFileItem item;
                    std::memcpy(&item, buffer.data() + i * KX_FILE_ITEM_SIZE, sizeof item);
                    if (!Inside(item.itemText, buffer.data(), end) || !Inside(item.secondText, buffer.data(), end)) {
                        std::abort();
                    }
                }
            }
        }

        DeviceHandle* handle = kx::NewDeviceHandle(nullptr);
        file.BindToHandle(handle);
        kx::DeleteDeviceHandle(handle);

        KxFileSummary summary;
        file.GetSummary(&summary);
        // A device comes back exactly when the load succeeds.
        for (uint32_t cycle = 0; cycle < 3; ++cycle) {
            kx::fuzz::LoadDevice(file, cycle);
        }
    });
}
