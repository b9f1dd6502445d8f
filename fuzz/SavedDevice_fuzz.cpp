// Each family's device state read back from a data file: what a log cycle of a compact data file or a template
// file holds behind its device type, loaded into a new device of that type (DeviceBase::LoadFromStream: the
// stream header, the model's state through the family's ReadFrom, the memory image, the identification from it,
// the custom data), then asked what a caller and the file manager's pages ask of it: its version, its
// information records and, for the thermometer, the size of each extended-information group. What a file holds
// is outside input.
//
// Input: a 2-byte header, then the device's saved data.
//   0   the device type (one of 1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 14; another value picks one of them by its
//       value)
//   1   bit 0: the file's checksums checked; bit 1: the stream of a file of format version 3, whose image
//       sections carry their extended headers
// The stream's running checksum is of type 9 from its start, as a log cycle's is.
//
// Seeds (fuzz/corpus/SavedDevice): each family's device after it read its simulated instrument, saved, written
// by tests/library/devices/SavedDevices_test.cpp.
//
// Invariants: the load answers 1 exactly when the device is whole (its model there and identified); nothing is
// read or written outside a buffer; no size read from the input sizes more than the input holds.
#include "core/base/ConnectionRecord.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/FileStream.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"
#include "fuzz/FuzzScratchFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kTypes[] = {1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 14};
constexpr size_t kHeaderBytes = 2;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

// What a caller asks of a loaded device.
void Ask(kx::DeviceBase& device, uint32_t type) {
    std::vector<uint8_t> version = kx::fuzz::SizedRecord(KX_VERSION_RECORD_SIZE);
    device.GetVersionInfo(version.data(), 0);
    kx::fuzz::InformationRecords records(264, 2, kx::kTimingRecordSize);
    records.Ask(device, 1);
    if (type != 7) {
        return;
    }
    // The thermometer's groups, each asked for its size as the file manager's pages ask for the readings'.
    for (const uint32_t group : {1u, 2u, 4u}) {
        kx::ExtendedInfoRequest request;
        request.modelId = 7;
        request.selector = group;
        request.kind = 1;
        device.GetExtendedInfo(&request, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || data == nullptr) {
        return 0;
    }
    static kx::fuzz::MemoryInputFile input("kx-saved-device-fuzz");
    if (!input.Hold(data + kHeaderBytes, size - kHeaderBytes)) {
        return 0;
    }
    const bool served = std::find(std::begin(kTypes), std::end(kTypes), data[0]) != std::end(kTypes);
    const uint32_t type = served ? data[0] : kTypes[data[0] % std::size(kTypes)];
    kx::GetOptionsSettings().lib.flags = (data[1] & 1u) != 0 ? 1 : 0;

    Connection connection;
    kx::FileStream stream(connection.record, nullptr, 0);
    if (!stream.Open(input.Path().c_str(), kx::FileStream::kOpenRead)) {
        return 0;
    }
    // A log cycle's stream: a running type-9 checksum from its start.
    stream.SetHeaderExtension((data[1] & 2u) != 0 ? 3 : 0);
    stream.RunningChecksum().SetType(9);
    stream.RunningChecksum().Reset();
    std::unique_ptr<kx::DeviceBase> device = kx::DeviceBaseFactory(connection.record, type);
    Check(device != nullptr);
    if (device->LoadFromStream(stream) != 0) {
        Check(device->Model() != nullptr);
        Ask(*device, type);
    }
    return 0;
}
