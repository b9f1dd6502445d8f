// The information paths of the device base class: identity, information, extended information and
// configuration, each a model's list run through the block engine.
#include "link/DeviceBase.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "link/PasswordEntries.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace kx {

namespace {

// Model capabilities the information paths read.
constexpr uint32_t kCapabilityAboutTextRequired = 14;
constexpr uint32_t kCapabilityReadingsArea = 25;

// The information record a caller's configuration is merged into: 13 u32 words (bytes 0 to 51, the size
// word first), three 16-character texts (the serial text, the description and a third) and one byte. Its
// u16 flag word at byte 24 carries the two start bits; its start date and time is a 16-byte date and time
// at byte 28.
constexpr uint32_t kInformationWordsLength = 52;
constexpr uint32_t kInformationTextsOffset = 52;
constexpr uint32_t kInformationTextsLength = 3 * 16;
constexpr uint32_t kInformationByteOffset = 100;
constexpr uint32_t kInformationFlagOffset = 24;
constexpr uint16_t kInformationStartBits = 0x0030;
constexpr uint32_t kInformationStartTimeOffset = 28;

// The channel records RefreshInfo reads.
constexpr uint32_t kRefreshChannelCount = 16;

// A zeroed record of the size with its size in its first u32; null when it cannot be had.
std::unique_ptr<uint8_t[]> SizedRecord(uint32_t size) {
    std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[size]());
    if (record) {
        platform::StoreLE32(record.get(), size);
    }
    return record;
}

} // namespace

int32_t DeviceBase::GetVersionInfo(void* record, uint32_t) {
    if (!IsLinkReady()) {
        return 0;
    }
    if (!frameFormat_) {
        CreateInfoObject();
    }
    if (!frameFormat_) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    if (!model_) {
        CreateModel();
    }
    if (!model_) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    ByteBuffer identity;
    const int32_t ran = RunOperation(&identity, kOperationIdentity);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (ran == 0 || !model_->TakeIdentity(identity)) {
        return 0;
    }
    // The rest of the version read shares one opening of the line, so that the instrument is woken once more
    // at most, not before each of the model's reads. The identity exchange has selected the link's comm
    // profile: a line nobody holds can be opened now (a new link cannot before its first exchange).
    bool held = false;
    if (holder_ && holder_->Link() != nullptr) {
        held = holder_->Open();
        if (!held) {
            holder_->Release();
        }
    }
    const auto finish = [this, &held](int32_t result) {
        if (held && holder_) {
            holder_->Release();
        }
        return result;
    };
    // The model's own blocks are read with every retry the link allows, whatever identification asked for.
    CommLink* link = holder_ ? holder_->Link() : nullptr;
    const uint32_t options = link != nullptr ? link->Options() : 0;
    if (link != nullptr) {
        link->SetOptions(options & ~kLinkOptionNoRetries);
    }
    ByteBuffer block;
    const int32_t read = ReadModelBlocks(&block, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (link != nullptr && holder_ && holder_->Link() == link) {
        link->SetOptions(options);
    }
    if (read == 0 || !model_->CompleteIdentity(block)) {
        return finish(0);
    }
    if (record != nullptr && !model_->FillVersionInfo(record)) {
        return finish(0);
    }
    return finish(1);
}

int32_t DeviceBase::GetInfo(InformationRequest* request, uint32_t flags) {
    if (IsInvalidContext(connection_) || !frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    request->state = state_.get();
    GetStatusWord(&request->statusWord);

    // A caller who asks for no about record still gets its text checked: one is lent for the call.
    std::unique_ptr<uint8_t[]> lentAbout;
    if (request->about == nullptr) {
        lentAbout = SizedRecord(kAboutRecordSize);
        if (!lentAbout) {
            return Fail(kErrorOutOfMemory, kAboutRecordSize);
        }
        request->about = lentAbout.get();
    }
    const auto finish = [request, &lentAbout](int32_t result) {
        if (lentAbout) {
            request->about = nullptr;
        }
        return result;
    };

    // Readings are always read afresh when the model keeps them in an area of their own.
    uint32_t readingsArea = 0;
    if (request->status != nullptr && OptionalCapability(kCapabilityReadingsArea, &readingsArea)) {
        readSide_.DiscardArea(readingsArea);
        writeSide_.DiscardArea(readingsArea);
    }

    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    BlockListSet lists;
    if (!model_->BuildReadList(lists, request)) {
        return finish(0);
    }
    const int32_t read = ReadBlocks(lists, flags);
    if (!IsLive(this, serial)) {
        return finish(Abandoned(connection, connectionSerial));
    }
    if (read == 0 || !model_->DecodeImage(request, readSide_.Image())) {
        return finish(0);
    }
    const char* text = static_cast<const char*>(request->about) + kAboutTextOffset;
    if (text[0] == '\0' && OptionalCapability(kCapabilityAboutTextRequired, nullptr)) {
        return finish(Fail(kErrorMemoryCorrupt));
    }
    return finish(1);
}

int32_t DeviceBase::GetExtendedInfo(void* raw, uint32_t flags) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const auto failed = [request](int32_t result) {
        request->sizeNeeded = 0;
        request->entryCount = 0;
        return result;
    };
    if (IsInvalidContext(connection_) || !frameFormat_) {
        return failed(Fail(kErrorObjectMissing));
    }
    if (request->modelId != frameFormat_->DeviceType()) {
        return failed(Fail(kErrorBadArgument));
    }
    if (!model_) {
        return failed(Fail(kErrorObjectMissing));
    }
    request->state = state_.get();
    GetStatusWord(&request->statusWord);

    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    // One pass: the model's list, the blocks, the model's decoding. Answers -1 when the device is gone.
    const auto pass = [&]() -> int32_t {
        BlockListSet lists;
        if (!model_->BuildExtendedInfoList(lists, request)) {
            return 0;
        }
        const int32_t read = ReadBlocks(lists, flags);
        if (!IsLive(this, serial)) {
            return -1;
        }
        return read != 0 && model_->DecodeExtendedInfo(request, readSide_.Image(), this) ? 1 : 0;
    };
    if (request->buffer != nullptr && request->bufferSize != 0) {
        // A caller who asks for a part has the whole read once without it first.
        void* buffer = request->buffer;
        const uint32_t size = request->bufferSize;
        request->buffer = nullptr;
        request->bufferSize = 0;
        const int32_t first = pass();
        request->buffer = buffer;
        request->bufferSize = size;
        if (first < 0) {
            return failed(Abandoned(connection, connectionSerial));
        }
        if (first == 0) {
            return failed(0);
        }
    }
    const int32_t full = pass();
    if (full < 0) {
        return failed(Abandoned(connection, connectionSerial));
    }
    return full != 0 ? 1 : failed(0);
}

int32_t DeviceBase::SetExtendedInfo(void* raw, uint32_t flags) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (IsInvalidContext(connection_) || !frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (request->modelId != frameFormat_->DeviceType()) {
        return Fail(kErrorBadArgument);
    }
    if (CheckReady() == 0) {
        return Fail(kErrorSaveBeforeReset);
    }
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    BlockListSet lists;
    if (!model_->EncodeExtendedInfo(lists, request, writeSide_.Image())) {
        return 0;
    }
    return WriteBlocks(lists, flags);
}

int32_t DeviceBase::ReadInformationForSet(const InformationRequest* request, uint8_t* current, uint32_t flags,
                                          uint64_t& started) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    if (CheckReady() == 0) {
        return Fail(kErrorSaveBeforeReset);
    }
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (!model_ || !frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    started = platform::CurrentClock().NowMilliseconds();
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    std::memset(current, 0, kInformationRecordSize);
    platform::StoreLE32(current, kInformationRecordSize);
    if (OnSerialLine()) {
        InformationRequest read;
        read.information = current;
        const int32_t got = GetInfo(&read, flags);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (got == 0) {
            return 0;
        }
    }
    return 1;
}

int32_t DeviceBase::SetInfo(InformationRequest* request, uint32_t flags) {
    // The device's current information record, read first on a line.
    uint8_t current[kInformationRecordSize];
    uint64_t started = 0;
    if (ReadInformationForSet(request, current, flags, started) == 0) {
        return 0;
    }

    InformationRequest use = *request;
    // The model encodes against what the device keeps of the instrument (its password, channels, base year),
    // as the read gave it to the decode.
    use.state = state_.get();
    if (const auto* caller = static_cast<const uint8_t*>(request->information); caller != nullptr) {
        const uint32_t size = platform::LoadLE32(caller);
        const uint16_t flagWord =
            size >= kInformationFlagOffset + 2 ? platform::LoadLE16(caller + kInformationFlagOffset) : 0;
        if ((flagWord & kInformationStartBits) == kInformationStartBits) {
            // The caller's words (not its size) go over the device's record; its texts and the byte only
            // from a record of the full layout.
            const uint32_t words = std::min(size, kInformationWordsLength);
            std::memcpy(current + 4, caller + 4, words - 4);
            if (size >= kInformationRecordSize) {
                std::memcpy(current + kInformationTextsOffset, caller + kInformationTextsOffset,
                            kInformationTextsLength);
                current[kInformationByteOffset] = caller[kInformationByteOffset];
            }
            // The start was set for the moment the caller asked; it moves on by the time taken since.
            if (words >= kInformationStartTimeOffset + sizeof(SystemTime)) {
                DateTimeValue start;
                std::memcpy(static_cast<SystemTime*>(&start), current + kInformationStartTimeOffset,
                            sizeof(SystemTime));
                const uint64_t elapsed = platform::CurrentClock().NowMilliseconds() - started;
                start.AddMilliseconds(static_cast<int32_t>(std::min<uint64_t>(elapsed, INT32_MAX)));
                std::memcpy(current + kInformationStartTimeOffset, static_cast<const SystemTime*>(&start),
                            sizeof(SystemTime));
            }
            use.information = current;
        }
    }
    BlockListSet lists;
    if (!model_->EncodeConfiguration(lists, &use, writeSide_.Image())) {
        return 0;
    }
    return WriteBlocks(lists, flags);
}

int32_t DeviceBase::RefreshInfo() {
    if (!OnSerialLine()) {
        return 1;
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    uint8_t about[kAboutRecordSize] = {};
    platform::StoreLE32(about, kAboutRecordSize);
    const int32_t named = GetAboutInfo(about, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (named == 0) {
        return 0;
    }
    const std::string name(reinterpret_cast<const char*>(about + kAboutTextOffset),
                           strnlen(reinterpret_cast<const char*>(about + kAboutTextOffset), kAboutSerialLength));

    // Fresh records of every kind, and the channel records behind a pointer array.
    const uint32_t sizes[] = {kAboutRecordSize, kTimingRecordSize, kInformationRecordSize, kMemoryRecordSize};
    std::unique_ptr<uint8_t[]> records[4];
    for (size_t i = 0; i < 4; ++i) {
        records[i] = SizedRecord(sizes[i]);
        if (!records[i]) {
            return Fail(kErrorOutOfMemory, sizes[i]);
        }
    }
    std::unique_ptr<uint8_t[]> channels[kRefreshChannelCount];
    void* channelPointers[kRefreshChannelCount] = {};
    for (uint32_t i = 0; i < kRefreshChannelCount; ++i) {
        channels[i] = SizedRecord(kChannelRecordSize);
        if (!channels[i]) {
            return Fail(kErrorOutOfMemory, kChannelRecordSize);
        }
        channelPointers[i] = channels[i].get();
    }
    InformationRequest request;
    request.about = records[0].get();
    request.timing = records[1].get();
    request.information = records[2].get();
    request.memory = records[3].get();
    request.channels = channelPointers;
    request.channelCount = kRefreshChannelCount;

    // Every level is open to the device for the time of the refresh.
    const int32_t key = PasswordKey();
    SetPasswordLevel(0xFFFF, name.c_str(), -1);
    const int32_t refreshed = GetInfo(&request, 1);
    if (!IsLive(this, serial)) {
        // The callback deleted the device. Its connection may live on (a reset device keeps it): the levels
        // opened for the refresh must not outlive the refresh.
        if (IsLiveConnection(connection, connectionSerial)) {
            PasswordEntries(connection).Update(name.c_str(), key, 0xFFFFFFFFu);
        }
        return Abandoned(connection, connectionSerial);
    }
    ForgetPassword(name.c_str(), -1);
    return refreshed;
}

} // namespace kx
