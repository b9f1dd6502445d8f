// A device saved to and loaded from a stream: the header, the model's state, the memory image and the
// custom data.
#include "link/DeviceBase.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kx {

namespace {

// Places in the header (DeviceStreamHeader).
constexpr uint32_t kTypeOffset = 0;
constexpr uint32_t kStateFlagsOffset = 4;
constexpr uint32_t kModelWordsOffset = 6;
// The six 16-bit model words fill bytes 6 to 17, so the serial text starts at 18. Each later
// offset is built on the one before it, so resizing a field moves all that follow.
constexpr uint32_t kSerialOffset = 18;
constexpr uint32_t kDescriptionOffset = kSerialOffset + kAboutSerialLength;
constexpr uint32_t kFlagWordOffset = kDescriptionOffset + kAboutDescriptionLength;
constexpr uint32_t kMemoryBytesOffset = kFlagWordOffset + 2;
constexpr uint32_t kReadingCountOffset = kMemoryBytesOffset + 5;
constexpr uint32_t kIntervalOffset = kReadingCountOffset + 4;
constexpr uint32_t kChannelCountOffset = kIntervalOffset + 4;
constexpr uint32_t kPaddingOffset = kChannelCountOffset + 2;
// Five padding bytes close the header. The assertion stops the build when the offsets and kSize
// disagree, since Write and Read move exactly kSize bytes.
static_assert(kPaddingOffset + 5 == DeviceStreamHeader::kSize);

// The configuration records' fields the header keeps.
constexpr uint32_t kInformationFlagOffset = 24;
constexpr uint32_t kMemoryFieldOffset = 4;
constexpr uint32_t kDownloadCountOffset = 4;
constexpr uint32_t kDownloadIntervalOffset = 8;
constexpr uint32_t kDownloadChannelsOffset = 12;

// The model's state a device without a model saves in its place: both identity halves zero.
constexpr uint32_t kModelStateSize = 12;

} // namespace

// Stores each field at its own offset in little-endian order, so neither the host's byte order nor
// the struct's alignment reaches the stream. The buffer starts zeroed, which makes the padding
// zero.
bool DeviceStreamHeader::Write(FileStream& stream) const {
    uint8_t bytes[kSize] = {};
    platform::StoreLE32(bytes + kTypeOffset, streamType);
    platform::StoreLE16(bytes + kStateFlagsOffset, stateFlags);
    for (uint32_t i = 0; i < 6; ++i) {
        platform::StoreLE16(bytes + kModelWordsOffset + 2 * i, modelWords[i]);
    }
    std::memcpy(bytes + kSerialOffset, serial, sizeof serial);
    std::memcpy(bytes + kDescriptionOffset, description, sizeof description);
    platform::StoreLE16(bytes + kFlagWordOffset, flagWord);
    std::memcpy(bytes + kMemoryBytesOffset, memoryBytes, sizeof memoryBytes);
    platform::StoreLE32(bytes + kReadingCountOffset, readingCount);
    platform::StoreLE32(bytes + kIntervalOffset, interval);
    platform::StoreLE16(bytes + kChannelCountOffset, channelCount);
    return stream.Write(bytes, kSize);
}

// Mirrors Write offset by offset. The members are assigned only after the whole header has
// arrived, so a short stream leaves them as they were; the values themselves are not checked here.
bool DeviceStreamHeader::Read(FileStream& stream) {
    uint8_t bytes[kSize] = {};
    if (!stream.Read(bytes, kSize)) {
        return false;
    }
    streamType = platform::LoadLE32(bytes + kTypeOffset);
    stateFlags = platform::LoadLE16(bytes + kStateFlagsOffset);
    for (uint32_t i = 0; i < 6; ++i) {
        modelWords[i] = platform::LoadLE16(bytes + kModelWordsOffset + 2 * i);
    }
    std::memcpy(serial, bytes + kSerialOffset, sizeof serial);
    std::memcpy(description, bytes + kDescriptionOffset, sizeof description);
    flagWord = platform::LoadLE16(bytes + kFlagWordOffset);
    std::memcpy(memoryBytes, bytes + kMemoryBytesOffset, sizeof memoryBytes);
    readingCount = platform::LoadLE32(bytes + kReadingCountOffset);
    interval = platform::LoadLE32(bytes + kIntervalOffset);
    channelCount = platform::LoadLE16(bytes + kChannelCountOffset);
    return true;
}

// Takes bytes 4 to 13 of a download record, so the caller must pass at least 14 readable bytes.
void DeviceBase::SummarizeDownload(const uint8_t* download, DeviceStreamHeader& header) {
    header.readingCount = platform::LoadLE32(download + kDownloadCountOffset);
    header.interval = platform::LoadLE32(download + kDownloadIntervalOffset);
    header.channelCount = platform::LoadLE16(download + kDownloadChannelsOffset);
}

// Gathers the complete header before the first write, so a cancel or a deleted device leaves the
// stream without a partial save. The order written is header, model state, write-side image,
// custom length and custom data; LoadFromStream depends on the same order.
int32_t DeviceBase::SaveToStream(FileStream& stream) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    // A save starts clean: what failed before it is not its failure.
    ReportError(connection_, kErrorNone);
    stream.SetError(kErrorNone);
    // The information calls below may end with this object deleted. What IsLive and Abandoned need
    // is therefore copied to locals while the members can still be read.
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    DeviceStreamHeader header;
    header.stateFlags = static_cast<uint16_t>(GetStateFlags());
    if (model_) {
        const DeviceModelPart& part = model_->Part();
        // The model's own version and id come first, then those of its part; this order fixes the
        // meaning of the six header words.
        const uint16_t words[6] = {model_->VersionMajor(), model_->VersionMinor(), model_->IdWord(),
                                   part.VersionMajor(),    part.VersionMinor(),    part.IdWord()};
        std::copy(std::begin(words), std::end(words), header.modelWords);
    }

    // The configuration summary. A device whose configuration cannot be read saves zeros there: its image
    // is what matters, and a failed read is no failure of the save.
    uint8_t about[kAboutRecordSize] = {};
    uint8_t information[kInformationRecordSize] = {};
    uint8_t memory[kMemoryRecordSize] = {};
    uint8_t download[kDownloadRecordSize] = {};
    // Each record starts with its own size, which must be in place before the record is handed to
    // GetAboutInfo or GetInfo.
    platform::StoreLE32(about, kAboutRecordSize);
    platform::StoreLE32(information, kInformationRecordSize);
    platform::StoreLE32(memory, kMemoryRecordSize);
    platform::StoreLE32(download, kDownloadRecordSize);
    // A cancel is no failed read: the caller asked to stop, and nothing is written.
    const int32_t named = GetAboutInfo(about, 0);
    // This test comes before the cancel test because the latter reads connection_, a member of an
    // object that may be gone.
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (PendingError(connection_) == kErrorCancelled) {
        return 0;
    }
    InformationRequest request;
    request.information = information;
    request.memory = memory;
    request.download = download;
    const int32_t described = GetInfo(&request, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (PendingError(connection_) == kErrorCancelled) {
        return 0;
    }
    // Drops the error a failed information read may have left; otherwise the final check would
    // turn it into a failed save.
    ReportError(connection_, kErrorNone);
    if (named != 0) {
        std::memcpy(header.serial, about + kAboutTextOffset, kAboutSerialLength);
        std::memcpy(header.description, about + kAboutDescriptionOffset, kAboutDescriptionLength);
    }
    if (described != 0) {
        header.flagWord = platform::LoadLE16(information + kInformationFlagOffset);
        std::memcpy(header.memoryBytes, memory + kMemoryFieldOffset, sizeof header.memoryBytes);
        SummarizeDownload(download, header);
    }

    if (!header.Write(stream)) {
        return 0;
    }
    if (model_) {
        model_->WriteTo(stream);
    } else {
        const uint8_t none[kModelStateSize] = {};
        stream.Write(none, sizeof none);
    }
    writeSide_.Image().Write(stream);
    // The length is written even when it is zero, so a load finds the four-byte field in every
    // saved device.
    stream.WriteU32(customLength_);
    if (customLength_ != 0) {
        stream.Write(customData_.get(), customLength_);
    }
    // The writes after the header are not tested one by one. Success is judged here from the
    // pending errors of both the device's connection and the stream's, which may be different
    // records.
    return PendingError(connection_) == kErrorNone && PendingError(stream.Connection()) == kErrorNone ? 1 : 0;
}

// Rebuilds the device in the order SaveToStream wrote it, after preparing the information object,
// the frame format and a null connection. A failure ends the load at that step and does not undo
// the earlier ones.
int32_t DeviceBase::LoadFromStream(FileStream& stream) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    stream.SetError(kErrorNone);
    if (CreateInfoObject() == 0 || !frameFormat_) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    if (!AttachConnection(kConnectionTypeNull, nullptr)) {
        return 0;
    }
    // A stream that ends early has its reason recorded by the stream; one that cannot be read as a device
    // is a corrupt file.
    const auto corrupt = [this, &stream] {
        // An error already recorded for the stream is more exact than "corrupt", so it is kept.
        if (PendingError(stream.Connection()) == kErrorNone) {
            stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        }
        // When the device and the stream use different connections, the device's one gets the
        // error too, unless it already holds one. With a shared connection the stream's error is
        // enough.
        if (stream.Connection() != connection_ && PendingError(connection_) == kErrorNone) {
            Fail(kErrorFileCorrupt);
        }
        return 0;
    };
    DeviceStreamHeader header;
    if (!header.Read(stream)) {
        return corrupt();
    }
    if (CreateModel() == 0 || !model_) {
        return 0;
    }
    // The model's state must be restored before the image, because the image is read with the
    // model as its guide.
    if (!model_->ReadFrom(stream)) {
        return corrupt();
    }
    if (!readSide_.Image().Read(stream, model_.get())) {
        return 0;
    }
    // SaveToStream writes the write-side image, so without this copy a device that is loaded and
    // saved again would not carry the image just read.
    if (!writeSide_.Image().Assign(readSide_.Image())) {
        return Fail(kErrorOutOfMemory);
    }

    // Taken after AttachConnection, so that the locals describe connection_ as it stands when
    // GetVersionInfo runs, which may end with this object deleted.
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const int32_t identified = GetVersionInfo(nullptr, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (identified == 0) {
        return 0;
    }

    uint32_t length = 0;
    // The result is not tested here: a failed read shows in the stream's pending error, checked
    // below before the length is used.
    stream.ReadU32(&length);
    uint64_t size = 0;
    if (PendingError(stream.Connection()) != kErrorNone || !stream.Size(size)) {
        return corrupt();
    }
    // The length comes from the file: it must fit in what the file still holds before anything is allocated.
    if (length > size - std::min(size, stream.Position())) {
        // With a size of 1000 and a position of 900, a length of 101 ends here and 100 goes on. A
        // position beyond the size counts as nothing left, because std::min keeps the unsigned
        // subtraction from wrapping.
        return corrupt();
    }
    // A save without custom data writes a zero length; it needs neither a buffer nor a read.
    if (length == 0) {
        return SetCustomData(nullptr, 0);
    }
    // The non-throwing form turns a failed allocation into an error code that carries the
    // requested length, instead of an exception.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[length]);
    if (!data) {
        return Fail(kErrorOutOfMemory, length);
    }
    if (!stream.Read(data.get(), length)) {
        return corrupt();
    }
    return SetCustomData(data.get(), length);
}

} // namespace kx
