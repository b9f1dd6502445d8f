#include "devices/thermometer/Type7Device.h"

#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/TemperatureUnits.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/thermometer/ThermometerFrame.h"
#include "devices/thermometer/Type7Model.h"
#include "kxapi32a.h"
#include "link/CommLink.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace kx {

namespace {

// Device flag word: the block engine announces the block count and reports each block's progress.
constexpr uint32_t kType7DeviceFlags = 0x0003;

constexpr uint32_t kDeviceType = 7;

// Groups of the extended information and the layouts the device reads them in.
constexpr uint32_t kGroupAll = 0;
constexpr uint32_t kGroupDatabase = 1;
constexpr uint32_t kGroupReadings = 2;
constexpr uint32_t kGroupUsers = 4;

// Where the identity reply keeps the link word: payload bytes 10 and 11, behind the code and L.
constexpr uint8_t kIdentityReply = 0xA1;
constexpr uint32_t kReplyHead = 3;
constexpr uint32_t kLinkWordOffset = kReplyHead + 10;

constexpr uint8_t kAreaTableReply = 0xC3;
constexpr uint8_t kWriteAreaSizes = 0xC0;
constexpr uint8_t kEndAreaUpdate = 0xD6;
constexpr uint8_t kReadingsArea = 2;

constexpr uint32_t kItemDatabaseVersion = 6;
constexpr uint32_t kItemReadingCount = 19;
constexpr uint32_t kCapabilityCurrentReadings = 38;

constexpr uint32_t kChannelReadingSize = 24;
constexpr uint32_t kReadingsRecordSize = 42;

// The information record's status word, whose bits 4 and 5 both set ask for the instrument's clock to be set
// to the record's own, at byte 28.
constexpr uint32_t kInformationStatusOffset = 24;
constexpr uint16_t kClockFromRecord = 0x0030;
constexpr uint32_t kInformationClockOffset = 28;
constexpr uint32_t kInformationClockEnd = kInformationClockOffset + 16;

// The download record keeps the reading count at byte 12 (bytes 4 to 11 hold its flags and two fixed
// words). The thermometer takes each reading when its user does, so it logs at no interval, through one probe.
constexpr uint32_t kDownloadReadingCountOffset = 12;
constexpr uint16_t kProbeChannels = 1;

std::unique_ptr<uint8_t[]> SizedRecord(uint32_t size) {
    std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[size]());
    if (record) {
        platform::StoreLE32(record.get(), size);
    }
    return record;
}

ExtendedInfoRequest GroupRequest(uint32_t group, uint32_t layout) {
    ExtendedInfoRequest request;
    request.modelId = kDeviceType;
    request.selector = group;
    request.kind = layout;
    return request;
}

// A time stamp as the readings record keeps it: its eight 16-bit fields, low byte first.
void StoreTimeStamp(uint8_t* out, const KxDateTime& time) {
    const uint16_t fields[] = {time.year, time.month,  time.dayOfWeek, time.day,
                               time.hour, time.minute, time.second,    time.milliseconds};
    for (size_t i = 0; i < std::size(fields); ++i) {
        platform::StoreLE16(out + 2 * i, fields[i]);
    }
}

// The serial text of an about record, at most 15 characters.
std::string SerialText(const uint8_t* about) {
    const char* text = reinterpret_cast<const char*>(about + kAboutTextOffset);
    return std::string(text, strnlen(text, kAboutSerialLength - 1));
}

} // namespace

Type7Device::Type7Device(ConnectionRecord* connection) : DeviceBase(connection, kType7DeviceFlags) {
    InstallState(std::make_unique<Type7DeviceState>(connection));
}

Type7Device::~Type7Device() {
    state_.reset();
}

Type7Model* Type7Device::ThermometerModel() const {
    return dynamic_cast<Type7Model*>(model_.get());
}

void Type7Device::MarkSaved() {
    flagWord_ |= kSavedFlag;
    Type7Model* model = ThermometerModel();
    savedReadingCount_ = model != nullptr ? model->ReadingCount() : 0;
}

bool Type7Device::SavedCoversReadings() const {
    if (!Saved()) {
        return false;
    }
    const Type7Model* model = ThermometerModel();
    return model == nullptr || model->ReadingCount() <= savedReadingCount_;
}

// ---- Framing ----

int32_t Type7Device::AppendChecksum(ByteBuffer& buffer) {
    if (!CanFrame()) {
        return 1;
    }
    if (buffer.Length() > 0 && buffer.Data()[0] == kThermometerIdentityCommand) {
        linkWord_ = 0;
    }
    if (!AddRequestFrame(buffer, linkWord_)) {
        return Fail(kErrorOutOfMemory, buffer.Length() + kThermometerFrameAddition);
    }
    return 1;
}

int32_t Type7Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (flag != 0) {
        return AppendChecksum(buffer);
    }
    if (!AddExpectedFront(buffer, linkWord_)) {
        return Fail(kErrorOutOfMemory, buffer.Length() + kThermometerFrontLength);
    }
    return 1;
}

int32_t Type7Device::TrimReply(ByteBuffer& buffer) {
    if (CanFrame()) {
        RemoveFrame(buffer);
    }
    return 1;
}

int32_t Type7Device::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (flag != 0) {
        return TrimReply(buffer);
    }
    RemoveFront(buffer);
    return 1;
}

uint16_t Type7Device::GetChecksumType() {
    return kThermometerChecksumType;
}

int32_t Type7Device::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (block.areaKind == kType7ReplyKind && block.Length() >= kLinkWordOffset + 2 &&
        block.Data()[0] == kIdentityReply) {
        linkWord_ = platform::LoadLE16(block.Data() + kLinkWordOffset);
    }
    return DeviceBase::OnReply(block, time);
}

int32_t Type7Device::FindCachedReply(DeviceRequest& exchange) {
    ByteBuffer* request = exchange.buffers[1];
    if (request == nullptr) {
        return 0;
    }
    request->exchangeSelector = kDeviceType;
    request->replyChecksumType = kThermometerChecksumType;
    // A command's reply is kept under the reply's code: the request's own code plus one.
    const bool command = request->areaKind == kType7ReplyKind && request->Length() > 0;
    if (command) {
        request->address += 1;
        request->Data()[0] = static_cast<uint8_t>(request->Data()[0] + 1);
    }
    const int32_t found = DeviceBase::FindCachedReply(exchange);
    if (command) {
        request->address -= 1;
        request->Data()[0] = static_cast<uint8_t>(request->Data()[0] - 1);
    }
    return found;
}

// ---- Objects and the saved flag ----

int32_t Type7Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}

int32_t Type7Device::ConfirmPassword(const char*, int32_t, uint32_t) {
    return NotSupported();
}

int32_t Type7Device::CheckReady() {
    if (SavedCoversReadings() || !OnSerialLine()) {
        return 1;
    }
    const Type7Model* model = ThermometerModel();
    if (model == nullptr || model->ReadingCount() == 0) {
        return 1;
    }
    return Fail(kErrorSaveBeforeReset);
}

int32_t Type7Device::WriteBlocks(BlockListSet& lists, uint32_t flags) {
    Type7Model* model = ThermometerModel();
    // Closing the readings area deletes the readings. The check before the list was made may have known
    // none of them, as the instrument's count is read while the list is made: unsaved ones stop it here,
    // before anything is sent.
    const auto closesReadings = [&lists] {
        const BlockList* requests = lists.List(BlockListSet::kRequests);
        if (requests == nullptr) {
            return false;
        }
        for (const ByteBuffer& request : *requests) {
            if (Type7Model::ListsArea(request, kReadingsArea) && request.Data()[0] == kEndAreaUpdate) {
                return true;
            }
        }
        return false;
    };
    if (closesReadings() && CheckReady() == 0) {
        return 0;
    }
    if (model != nullptr && SavedCoversReadings()) {
        model->SetReadingCount(0);
    }
    // An upload's list starts with the identify sequence and the link status: requests whose replies the
    // device and the model must see (the link word every later request carries, the reading count, the
    // transfer size). Those run as reads, from the instrument; the rest of the list is written. When the
    // instrument then counts readings that no save covers (logged since the save, or never saved), which
    // closing the readings area would clear, nothing is written; saved ones are cleared by the upload.
    const uint32_t lead = flags != 0 && OnSerialLine() ? LeadingReads(lists) : 0;
    if (lead == 0) {
        return DeviceBase::WriteBlocks(lists, flags);
    }
    BlockListSet head;
    BlockListSet rest;
    for (uint32_t list = 0; list < 3; ++list) {
        for (uint32_t i = 0; i < lists.List(list)->Size(); ++i) {
            if (!(i < lead ? head : rest).List(list)->AppendBlock((*lists.List(list))[i])) {
                return Fail(kErrorOutOfMemory, (*lists.List(list))[i].Capacity());
            }
        }
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const int32_t read = ReadBlocks(head, 1);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (read == 0) {
        return 0;
    }
    if (CheckReady() == 0) {
        return 0;
    }
    return DeviceBase::WriteBlocks(rest, flags);
}

uint32_t Type7Device::LeadingReads(BlockListSet& lists) {
    const BlockList* requests = lists.List(BlockListSet::kRequests);
    const BlockList* replies = lists.List(BlockListSet::kReplies);
    const BlockList* expected = lists.List(BlockListSet::kExpected);
    if (requests == nullptr || replies == nullptr || expected == nullptr || replies->Size() != requests->Size() ||
        expected->Size() != requests->Size()) {
        return 0;
    }
    uint32_t lead = 0;
    bool reads = false;
    for (const ByteBuffer& request : *requests) {
        const uint8_t code = request.areaKind == kType7ReplyKind && request.Length() > 0 ? request.Data()[0] : 0;
        if (code != kThermometerSetSpeed && code != kThermometerIdentity && code != kThermometerLinkStatus) {
            break;
        }
        reads = reads || code != kThermometerSetSpeed;
        ++lead;
    }
    return reads ? lead : 0;
}

// ---- Information ----

int32_t Type7Device::GetInfo(InformationRequest* request, uint32_t flags) {
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    std::unique_ptr<uint8_t[]> lent;
    if (request->about == nullptr) {
        lent = SizedRecord(kAboutRecordSize);
        if (!lent) {
            return Fail(kErrorOutOfMemory, kAboutRecordSize);
        }
        request->about = lent.get();
    }
    const uint64_t serial = serial_;
    const int32_t result = DeviceBase::GetInfo(request, flags);
    const std::string text = SerialText(static_cast<const uint8_t*>(request->about));
    if (lent) {
        request->about = nullptr;
    }
    if (result == 0 || !IsLive(this, serial)) {
        return 0;
    }
    if (text != identityText_) {
        // Another instrument answers: what was saved was not its readings.
        flagWord_ &= static_cast<uint16_t>(~kSavedFlag);
    }
    std::memcpy(identityText_, text.c_str(), text.size() + 1);
    return 1;
}

int32_t Type7Device::SetInfo(InformationRequest* request, uint32_t flags) {
    const auto* caller = request != nullptr ? static_cast<const uint8_t*>(request->information) : nullptr;
    const uint32_t size = caller != nullptr ? platform::LoadLE32(caller) : 0;
    if (size < kInformationClockEnd ||
        (platform::LoadLE16(caller + kInformationStatusOffset) & kClockFromRecord) != kClockFromRecord) {
        return DeviceBase::SetInfo(request, flags);
    }
    // The instrument's record as it is, then the caller's over it.
    uint8_t current[kInformationRecordSize];
    uint64_t started = 0;
    if (ReadInformationForSet(request, current, flags, started) == 0) {
        return 0;
    }
    std::memcpy(current + 4, caller + 4, std::min(size, kInformationRecordSize) - 4);
    // The clock was set for the moment the caller asked; it moves on by the time taken since.
    DateTimeValue clock;
    std::memcpy(static_cast<SystemTime*>(&clock), current + kInformationClockOffset, sizeof(SystemTime));
    const uint64_t elapsed = platform::CurrentClock().NowMilliseconds() - started;
    clock.AddMilliseconds(static_cast<int32_t>(std::min<uint64_t>(elapsed, INT32_MAX)));
    std::memcpy(current + kInformationClockOffset, static_cast<const SystemTime*>(&clock), sizeof(SystemTime));

    InformationRequest use = *request;
    use.information = current;
    BlockListSet lists;
    if (!model_->EncodeConfiguration(lists, &use, writeSide_.Image())) {
        return 0;
    }
    return WriteBlocks(lists, flags);
}

int32_t Type7Device::GetExtendedInfo(void* request, uint32_t flags) {
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    InformationRequest information;
    const int32_t identified = GetInfo(&information, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (identified == 0) {
        return 0;
    }
    return DeviceBase::GetExtendedInfo(request, flags);
}

int32_t Type7Device::ReadGroup(uint32_t group, uint32_t layout) {
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    ExtendedInfoRequest request = GroupRequest(group, layout);
    if (GetExtendedInfo(&request, 0) == 0) {
        return IsLive(this, serial) ? 0 : Abandoned(connection, connectionSerial);
    }
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (request.sizeNeeded == 0) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[request.sizeNeeded]());
    if (!buffer) {
        return Fail(kErrorOutOfMemory, request.sizeNeeded);
    }
    request.buffer = buffer.get();
    request.bufferSize = request.sizeNeeded;
    const int32_t read = GetExtendedInfo(&request, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    return read;
}

int32_t Type7Device::RefreshInfo() {
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const int32_t refreshed = DeviceBase::RefreshInfo();
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (refreshed == 0) {
        return 0;
    }
    // Size queries only: they leave the areas in the read side, so later group reads need no exchange.
    for (const uint32_t group : {kGroupDatabase, kGroupReadings}) {
        ExtendedInfoRequest request = GroupRequest(group, 1);
        const int32_t read = GetExtendedInfo(&request, 0);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (read == 0) {
            return 0;
        }
    }
    return 1;
}

int32_t Type7Device::SaveToStream(FileStream& stream) {
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    for (const uint32_t group : {kGroupDatabase, kGroupUsers, kGroupReadings}) {
        const int32_t read = ReadGroup(group, 1);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (read == 0) {
            return 0;
        }
    }
    // The saved flag is not raised here: the save export raises it (MarkSaved) once the file is in place.
    return DeviceBase::SaveToStream(stream);
}

void Type7Device::SummarizeDownload(const uint8_t* download, DeviceStreamHeader& header) {
    header.readingCount = platform::LoadLE32(download + kDownloadReadingCountOffset);
    header.interval = 0;
    header.channelCount = kProbeChannels;
}

// ---- Log-on ----

uint32_t Type7Device::LogOn(const char* name, const char* password) {
    if (!OnSerialLine()) {
        Fail(kErrorLogonRefused);
        return 0;
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    auto first = SizedRecord(kAboutRecordSize);
    auto second = SizedRecord(kAboutRecordSize);
    if (!first || !second) {
        Fail(kErrorOutOfMemory, kAboutRecordSize);
        return 0;
    }
    InformationRequest request;
    request.about = first.get();
    int32_t read = GetInfo(&request, 0);
    if (!IsLive(this, serial)) {
        Abandoned(connection, connectionSerial);
        return 0;
    }
    if (read == 0) {
        return 0;
    }
    request = InformationRequest{};
    request.about = second.get();
    read = GetInfo(&request, 1);
    if (!IsLive(this, serial)) {
        Abandoned(connection, connectionSerial);
        return 0;
    }
    if (read == 0) {
        return 0;
    }
    const bool changed = platform::LoadLE32(first.get() + 4) != platform::LoadLE32(second.get() + 4) ||
                         SerialText(first.get()) != SerialText(second.get());
    const std::string serialText = SerialText(second.get());

    // The user table is read with every restriction lifted for the time of the read.
    ExtendedInfoRequest users = GroupRequest(kGroupUsers, 1);
    connection_->accessWords[3] = connection_->accessWords[2];
    connection_->accessSelector |= kAccessSelectTemporary;
    connection_->accessWords[3] |= kAccessUnrestricted;
    read = GetExtendedInfo(&users, changed ? 1 : 0);
    if (!IsLive(this, serial)) {
        if (!IsInvalidContext(connection) && ConnectionSerial(connection) == connectionSerial) {
            connection->accessSelector &= static_cast<uint16_t>(~kAccessSelectTemporary);
        }
        Abandoned(connection, connectionSerial);
        return 0;
    }
    connection_->accessSelector &= static_cast<uint16_t>(~kAccessSelectTemporary);
    // A damaged user table or password area (0x2000001F) leaves the table marked unreadable: the log-on
    // goes on only so that a connection whose own access word lifts every restriction still gets its
    // rights from that word; through the table nobody is logged on, and the error stays.
    if (read == 0 && PendingError(connection_) != kErrorMemoryCorrupt) {
        return 0;
    }

    Type7DeviceState* state = UserState();
    if (!state->LogOnUser(name, password)) {
        return 0;
    }
    uint32_t rights = 0;
    state->CurrentUserRights(rights);
    connection_->entries.Add(rights, serialText.c_str(), PasswordKey(), nullptr);
    return rights & 0xFFFFu;
}

// ---- Readings ----

int32_t Type7Device::GetCurrentReadings(void* out, uint32_t* flags) {
    uint16_t n = 0;
    if (!model_ || !model_->QueryCapability(kCapabilityCurrentReadings, &n) || n == 0) {
        return 0;
    }
    std::vector<std::unique_ptr<uint8_t[]>> records;
    std::vector<void*> pointers;
    for (uint16_t i = 0; i < n; ++i) {
        records.push_back(SizedRecord(kChannelReadingSize));
        if (!records.back()) {
            return Fail(kErrorOutOfMemory, kChannelReadingSize);
        }
        pointers.push_back(records.back().get());
    }
    InformationRequest request;
    request.channels = pointers.data();
    request.channelCount = n;
    request.statusWord = flags != nullptr ? *flags : 0;
    if (GetInfo(&request, 0) == 0) {
        return 0;
    }
    if (flags != nullptr) {
        *flags = request.statusWord;
    }
    if (out != nullptr && (request.statusWord & 1) != 0) {
        std::memcpy(out, records[0].get(), kChannelReadingSize);
    }
    return 1;
}

int32_t Type7Device::GetReadings(uint32_t layout, void* raw, uint32_t flags, uint32_t first, uint32_t last,
                                 uint32_t count, uint32_t) {
    if (layout < 2 || (flags & 0xFFFFu) != 0) {
        return NotSupported();
    }
    auto* record = static_cast<Type7ReadingsRecord*>(raw);
    if (record == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    ExtendedInfoRequest group = GroupRequest(kGroupReadings, 1);
    if (GetExtendedInfo(&group, 0) == 0 || !IsLive(this, serial)) {
        return IsLive(this, serial) ? 0 : Abandoned(connection, connectionSerial);
    }
    const uint32_t size = group.sizeNeeded;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::max(size, 1u)]());
    if (!buffer) {
        return Fail(kErrorOutOfMemory, size);
    }
    group.buffer = buffer.get();
    group.bufferSize = size;
    if (GetExtendedInfo(&group, 0) == 0 || !IsLive(this, serial)) {
        return IsLive(this, serial) ? 0 : Abandoned(connection, connectionSerial);
    }
    // The readings the group returned are all there is to give: the instrument's count, cut to the whole
    // readings its area holds. Every range is clamped to them.
    const uint32_t returned = std::min<uint32_t>(group.entryCount, size / sizeof(KxReadingRecord));
    if (last == UINT32_MAX) {
        last = returned;
    }
    if (first == UINT32_MAX) {
        first = count < last ? last - count : 0;
    }
    last = std::min(std::max(last, first), returned);
    first = std::min(first, last);
    const uint32_t n = last - first;

    if (!IsTemperatureScale(record->scale)) {
        record->scale = GetOptionsSettings().api.temperatureScale;
    }
    const auto reading = [&](uint32_t index) {
        KxReadingRecord entry;
        std::memcpy(&entry, buffer.get() + uint64_t{index} * sizeof entry, sizeof entry);
        return entry;
    };
    record->count = n;
    std::memset(record->firstTime, 0, sizeof record->firstTime);
    if (returned > 0) {
        StoreTimeStamp(record->firstTime, reading(0).time);
    }
    record->reservedWord = 0;
    record->reservedHalf = 0;
    if (record->entries != nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            const KxReadingRecord entry = reading(first + i);
            uint8_t* output = record->entries + uint64_t{i} * kType7ReadingEntrySize;
            // The group gives each temperature in its record's scale; it is converted from there once.
            double value = entry.temperature;
            ConvertTemperature(value, record->scale, entry.scale);
            platform::StoreLE64(output, std::bit_cast<uint64_t>(value));
            platform::StoreLE16(output + 8, entry.flags);
            StoreTimeStamp(output + 10, entry.time);
        }
    }
    return 1;
}

int32_t Type7Device::GetLastReadings(uint32_t count, uint32_t) {
    const uint64_t size = (uint64_t{count} + 1) * kType7ReadingEntrySize;
    if (size > UINT32_MAX) {
        return Fail(kErrorOutOfMemory, UINT32_MAX);
    }
    std::unique_ptr<uint8_t[]> entries(new (std::nothrow) uint8_t[size]());
    if (!entries) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(size));
    }
    Type7ReadingsRecord record;
    record.size = kReadingsRecordSize;
    record.entries = entries.get();
    // The last `count` readings: the range ends at the last one and starts `count` before it.
    return GetReadings(2, &record, 0, UINT32_MAX, UINT32_MAX, count, 0) != 0 ? 1 : 0;
}

// ---- Operations and blocks ----

int32_t Type7Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, kType7OperationIdentify, arg);
}

int32_t Type7Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    Type7Model* model = ThermometerModel();
    if (model == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    bool found = false;
    if (ReadTransferItem(*model, kType7OperationReset, kItemDatabaseVersion, out, arg, found) == 0) {
        return 0;
    }
    if (found) {
        return 1;
    }
    if (model->AreaSize(1) != 0) {
        return 0;
    }
    ByteBuffer scratch;
    return model->BuildResetRequest(out != nullptr ? *out : scratch, kType7OperationReset) ? 1 : 0;
}

int32_t Type7Device::SetExtendedInfo(void* raw, uint32_t flags) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    if (!frameFormat_ || request->modelId != frameFormat_->DeviceType()) {
        return Fail(kErrorBadArgument);
    }
    if (CheckReady() == 0) {
        return Fail(kErrorSaveBeforeReset);
    }
    request->state = state_.get();
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const auto gone = [&] { return Abandoned(connection, connectionSerial); };

    // An upload that goes to the instrument builds on what the instrument holds now, read afresh: whether
    // it stores readings (which closing the readings area would clear), its link status and area table,
    // and its database and password areas (a copy read earlier could put back what it no longer holds).
    // When the area table tells other sizes than the reads were made for, the areas are read once more.
    // Answers -1 when the device is gone.
    const auto readAfresh = [&]() -> int32_t {
        if (flags == 0 || !OnSerialLine()) {
            return 1;
        }
        for (int pass = 0; pass < 2; ++pass) {
            Type7Model* model = ThermometerModel();
            if (model == nullptr) {
                return Fail(kErrorObjectMissing);
            }
            const uint32_t databaseSize = model->AreaSize(1);
            const uint32_t passwordSize = model->AreaSize(3);
            ExtendedInfoRequest areas = GroupRequest(kGroupUsers, 1);
            BlockListSet lists;
            if (!model->BuildExtendedInfoList(lists, &areas)) {
                return 0;
            }
            const int32_t read = ReadBlocks(lists, 1);
            if (!IsLive(this, serial)) {
                return -1;
            }
            model = ThermometerModel();
            if (read == 0 || model == nullptr) {
                return 0;
            }
            if (model->AreaSize(1) == databaseSize && model->AreaSize(3) == passwordSize) {
                break;
            }
        }
        return 1;
    };
    // One group's upload: the instrument read afresh, then the base operation (encoding and writing).
    const auto upload = [&](ExtendedInfoRequest& part, uint32_t writeFlags) -> int32_t {
        const int32_t read = readAfresh();
        if (read <= 0) {
            return read;
        }
        // Readings a save covers may be cleared by the upload: the encoding is made as for an empty readings
        // memory. The write checks the instrument's count against the save again before it opens an area.
        if (Type7Model* model = ThermometerModel(); model != nullptr && SavedCoversReadings()) {
            model->SetReadingCount(0);
        }
        const int32_t written = DeviceBase::SetExtendedInfo(&part, writeFlags);
        return IsLive(this, serial) ? written : -1;
    };

    if (request->selector != kGroupAll || flags == 0) {
        const int32_t written = upload(*request, flags);
        if (written < 0) {
            return gone();
        }
        if (written == 0 || request->selector != kGroupUsers || flags == 0) {
            return written;
        }
        // The instrument's user table is read back, so the device's copy is what the instrument holds.
        ExtendedInfoRequest users = GroupRequest(kGroupUsers, 1);
        const int32_t read = GetExtendedInfo(&users, 0);
        return IsLive(this, serial) ? read : gone();
    }

    // Everything handed over: the database in full, then the users. Both are taken from the write side
    // before anything is written, because reading the instrument afresh for the first write puts the
    // instrument's own areas over what was handed over there.
    const uint32_t layouts[][2] = {{kGroupDatabase, 3}, {kGroupUsers, 1}};
    ExtendedInfoRequest parts[2];
    std::unique_ptr<uint8_t[]> buffers[2];
    for (size_t i = 0; i < std::size(layouts); ++i) {
        ExtendedInfoRequest& part = parts[i];
        part = GroupRequest(layouts[i][0], layouts[i][1]);
        part.state = state_.get();
        // The instrument identified and its areas in the read side, as a download leaves them.
        if (GetExtendedInfo(&part, 0) == 0 || !IsLive(this, serial)) {
            return IsLive(this, serial) ? 0 : gone();
        }
        if (HandedOverGroup(part) == 0) {
            return 0;
        }
        if (part.sizeNeeded == 0) {
            continue;
        }
        buffers[i].reset(new (std::nothrow) uint8_t[part.sizeNeeded]());
        if (!buffers[i]) {
            return Fail(kErrorOutOfMemory, part.sizeNeeded);
        }
        part.buffer = buffers[i].get();
        part.bufferSize = part.sizeNeeded;
        if (HandedOverGroup(part) == 0) {
            return 0;
        }
    }
    for (ExtendedInfoRequest& part : parts) {
        if (part.buffer == nullptr) {
            continue;
        }
        const int32_t written = upload(part, 1);
        if (written <= 0) {
            return written < 0 ? gone() : 0;
        }
    }
    ExtendedInfoRequest users = GroupRequest(kGroupUsers, 1);
    const int32_t read = GetExtendedInfo(&users, 0);
    return IsLive(this, serial) ? read : gone();
}

int32_t Type7Device::HandedOverGroup(ExtendedInfoRequest& request) {
    Type7Model* model = ThermometerModel();
    if (model == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    // The write side's area table holds the sizes handed over (or, with none handed over, the
    // instrument's); the model's sizes are the instrument's and are put back afterwards.
    uint32_t instrument[4];
    uint32_t handed[4];
    for (uint32_t area = 0; area < 4; ++area) {
        instrument[area] = model->AreaSize(area);
        handed[area] = instrument[area];
    }
    ByteBuffer table;
    table.areaKind = kType7ReplyKind;
    table.address = kAreaTableReply;
    if (writeSide_.ReadBlock(table)) {
        model->ParseAreaSizes(handed, 4, table);
    }
    for (uint32_t area = 0; area < 4; ++area) {
        model->SetAreaSize(area, handed[area]);
    }
    const bool decoded = model->DecodeExtendedInfo(&request, writeSide_.Image(), this);
    for (uint32_t area = 0; area < 4; ++area) {
        model->SetAreaSize(area, instrument[area]);
    }
    if (!decoded) {
        request.sizeNeeded = 0;
        request.entryCount = 0;
        return 0;
    }
    return 1;
}

int32_t Type7Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    Type7Model* model = ThermometerModel();
    const ByteBuffer* request = exchange.buffers[1];
    const bool handedOverSizes = flag == 0 && model != nullptr && request != nullptr &&
                                 request->areaKind == kType7ReplyKind && request->Length() >= kReplyHead &&
                                 request->Data()[0] == kWriteAreaSizes;
    if (!handedOverSizes) {
        return DeviceBase::WriteBlock(exchange, flag);
    }
    uint32_t sizes[4];
    for (uint32_t area = 0; area < 4; ++area) {
        sizes[area] = model->AreaSize(area);
    }
    const uint64_t serial = serial_;
    const int32_t result = DeviceBase::WriteBlock(exchange, flag);
    if (IsLive(this, serial) && (model = ThermometerModel()) != nullptr) {
        for (uint32_t area = 0; area < 4; ++area) {
            model->SetAreaSize(area, sizes[area]);
        }
    }
    return result;
}

int32_t Type7Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    Type7Model* model = ThermometerModel();
    const bool command = block.areaKind == kType7ReplyKind && block.Length() >= kReplyHead;
    if (model != nullptr && command && block.Data()[0] == kWriteAreaSizes) {
        // The cached area table is brought up to the sizes just written. Sizes only handed over (not sent)
        // change the write side's table alone: the read side keeps what the instrument holds.
        ByteBuffer table;
        table.areaKind = kType7ReplyKind;
        table.address = kAreaTableReply;
        const bool sent = readSideToo != 0;
        const bool cached =
            sent ? readSide_.ReadBlock(table) : writeSide_.ReadBlock(table) || readSide_.ReadBlock(table);
        if (cached && table.Length() >= kReplyHead) {
            uint32_t sizes[4] = {};
            model->ParseAreaSizes(sizes, 4, table);
            model->ParseAreaSizes(sizes, 4, block);
            const uint32_t payload = std::min<uint32_t>(platform::LoadLE16(table.Data() + 1), table.Length() - 3);
            for (uint32_t at = kReplyHead; at + 6 <= kReplyHead + payload; at += 6) {
                const uint8_t id = table.Data()[at];
                if (id < 4) {
                    platform::StoreLE32(table.Data() + at + 2, sizes[id]);
                }
            }
            writeSide_.StoreBlock(table);
            if (sent) {
                readSide_.StoreBlock(table);
            }
        }
    } else if (model != nullptr && command && readSideToo != 0 && block.Data()[0] == kEndAreaUpdate &&
               Type7Model::ListsArea(block, kReadingsArea)) {
        // Closing the readings area empties it: the cached identity reply counts no readings any more. A close
        // only handed over (an upload being prepared) has not reached the instrument: its readings, and a
        // save that covers them, stay as they are.
        ByteBuffer identity;
        identity.areaKind = kType7ReplyKind;
        identity.address = kIdentityReply;
        InfoItem count;
        if (readSide_.ReadBlock(identity) && model->GetItem(count, kItemReadingCount, 0) &&
            count.areaKind == kType7ReplyKind &&
            uint64_t{kReplyHead} + count.address + count.length <= identity.Length()) {
            // A reply's items count from its payload, behind the code and L.
            identity.Fill(0, count.length, kReplyHead + count.address);
            readSide_.StoreBlock(identity);
            writeSide_.StoreBlock(identity);
        }
        // The readings are gone: the device counts none, and a save made before covers none logged later.
        model->SetReadingCount(0);
        savedReadingCount_ = 0;
    }
    return DeviceBase::AddBlockToBuffers(block, readSideToo);
}

} // namespace kx
