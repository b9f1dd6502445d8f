// The thermometer model's reading of the extended-information groups: the areas and the settings reply are
// taken out of the memory image and handed to the group decoders (Type7GroupDecoder.h), whose answer goes
// into the caller's request and, for the users group, into the device's user table.
#include "devices/thermometer/Type7Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/TemperatureUnits.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/thermometer/Type7Device.h"
#include "devices/thermometer/Type7GroupDecoder.h"
#include "link/DeviceBase.h"
#include "platform/ModuleFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr uint32_t kGroupDatabase = 1;
constexpr uint32_t kGroupReadings = 2;
constexpr uint32_t kGroupUsers = 4;
constexpr uint32_t kSettingsReply = 0xA3;
constexpr uint32_t kReplyHead = 3;           // code and L before a reply's payload
constexpr uint8_t kSettingsScaleBit = 0x80;  // settings byte 0: the display shows Fahrenheit
constexpr uint32_t kOrientationFlags = 0x03; // process/location first and manual ordering

// An address inside this library, to find the file it was loaded from.
void GroupsModuleAnchor() {}

// The bytes an area holds from address 0 on, as far as they were read in one run, and no further than the
// instrument's area table says the area reaches.
std::vector<uint8_t> AreaBytes(const DeviceMemory& image, uint32_t kind, uint32_t areaSize) {
    const MemoryArea* area = image.Area(kind);
    if (area == nullptr || area->Ranges().empty() || area->Ranges().front().offset != 0) {
        return {};
    }
    const uint32_t length = std::min(area->Ranges().front().length, areaSize);
    std::vector<uint8_t> bytes(length);
    if (length != 0 && !area->Read(bytes.data(), MemoryRange{0, length}, false)) {
        return {};
    }
    return bytes;
}

// The display's scale from the settings reply (item 30) when the image holds one, else the library's.
uint16_t RecordScale(const DeviceMemory& image) {
    const KeyedEntry* settings = image.Keyed().Find(kSettingsReply);
    if (settings != nullptr && settings->length > kReplyHead) {
        return (settings->data[kReplyHead] & kSettingsScaleBit) != 0 ? kScaleFahrenheit : kScaleCelsius;
    }
    const uint16_t scale = GetOptionsSettings().api.temperatureScale;
    return IsTemperatureScale(scale) ? scale : kScaleCelsius;
}

// The device's user table takes the users the instrument holds; a table that could not be read leaves
// nobody with rights.
void FillUserTable(DeviceState* state, const std::vector<type7::DecodedUser>& users, bool readable) {
    auto* table = dynamic_cast<Type7DeviceState*>(state);
    if (table == nullptr) {
        return;
    }
    table->ClearUsers();
    if (!readable) {
        table->MarkUsersUnreadable();
        return;
    }
    table->ReserveUsers(static_cast<uint32_t>(users.size()));
    for (size_t i = 0; i < users.size(); ++i) {
        Type7User user;
        std::snprintf(user.name, sizeof user.name, "%s", users[i].name.c_str());
        std::snprintf(user.password, sizeof user.password, "%s", users[i].password.c_str());
        std::snprintf(user.pin, sizeof user.pin, "%s", users[i].pin.c_str());
        user.rights = Type7User::kAllRights;
        table->SetUser(user, static_cast<uint32_t>(i));
    }
}

} // namespace

bool Type7Model::DecodeExtendedInfo(void* raw, DeviceMemory& image, DeviceBase*) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    request->sizeNeeded = 0;
    request->entryCount = 0;

    InformationRequest information;
    information.state = request->state;
    if (!DecodeImage(&information, image)) {
        return false;
    }

    const uint32_t group = request->selector;
    const uint32_t layout = request->kind;
    const bool served = (group == kGroupDatabase && layout <= 3) || (group == kGroupReadings && layout <= 2) ||
                        (group == kGroupUsers && layout <= 1);
    if (!served) {
        const std::string file = platform::ModuleFileOf(reinterpret_cast<const void*>(&GroupsModuleAnchor));
        ReportError(connection_, kErrorModuleOutOfDate, 0, file.c_str());
        return false;
    }

    const std::vector<uint8_t> database = AreaBytes(image, kType7DatabaseKind, AreaSize(1));
    const std::vector<uint8_t> readings =
        group == kGroupReadings ? AreaBytes(image, kType7ReadingsKind, AreaSize(2)) : std::vector<uint8_t>{};
    const std::vector<uint8_t> passwords =
        group == kGroupUsers ? AreaBytes(image, kType7PasswordKind, AreaSize(3)) : std::vector<uint8_t>{};
    type7::GroupImages images;
    images.database = database;
    images.readings = readings;
    images.passwords = passwords;
    images.generation2 = IsGeneration2();
    images.readingCount = ReadingCount();
    images.scale = RecordScale(image);
    // The orientation and ordering flags came after the first firmware.
    images.supportedFlags = VersionMajor() > 1 || VersionMinor() != 0 ? kOrientationFlags : 0;

    const type7::GroupBuffer buffer{static_cast<uint8_t*>(request->buffer),
                                    request->buffer != nullptr ? request->bufferSize : 0};
    type7::GroupResult result;
    if (group == kGroupDatabase) {
        result = type7::DecodeDatabaseGroup(images, layout, buffer);
    } else if (group == kGroupReadings) {
        result = type7::DecodeReadingsGroup(images, layout, buffer);
    } else {
        std::vector<type7::DecodedUser> users;
        result = type7::DecodeUsersGroup(images, layout, buffer, users);
        FillUserTable(request->state, users, result.ok);
    }
    if (result.databaseUnreadable) {
        SetAreaSize(1, 0);
    }
    if (result.passwordsUnreadable) {
        SetAreaSize(3, 0);
    }
    if (!result.ok) {
        ReportError(connection_, result.error, result.extended,
                    result.context.empty() ? nullptr : result.context.c_str());
        return false;
    }
    request->sizeNeeded = result.sizeNeeded;
    request->entryCount = result.count;
    return true;
}

} // namespace kx
