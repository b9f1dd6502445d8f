#include "devices/loggers/type11/Type11Device.h"

#include "core/base/ErrorCodes.h"
#include "devices/loggers/type11/Type11Model.h"
#include "platform/ByteOrder.h"

namespace kx {

namespace {

// Where a caller's information or about record names the device type, behind its size.
constexpr uint32_t kRecordTypeOffset = 4;

} // namespace

Type11Device::Type11Device(ConnectionRecord* connection) : Type5SeriesDevice(connection, kDeviceType) {}

uint32_t Type11Device::GroupDeviceType(const uint8_t* record) {
    const uint32_t named = record != nullptr ? platform::LoadLE32(record + kRecordTypeOffset) : 0;
    if (named != 0 && named != Type11Model::kGroupDeviceType) {
        Fail(kErrorDataSegmentVersion, named);
        return 0;
    }
    return Type11Model::kGroupDeviceType;
}

} // namespace kx
