/*
 * Supplies the part that device objects have in common: remembered device memory, password checks,
 * custom data, reply framing and the hold on the connection. A TransferBuffer keeps an image of
 * device memory beside a record of what the current operation read, and FindCachedReply answers
 * requests from the read side. Requests for information go through GetInfo and SetInfo, and
 * several operations answer "not supported" at this level. An operation that may run the progress
 * callback copies its serial and connection to locals first, because the callback can delete the
 * device; afterwards IsLive decides whether members may still be touched.
 */
#include "link/DeviceBase.h"

#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "link/PasswordEntries.h"
#include "platform/ByteOrder.h"
#include "platform/LiveRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace kx {

// ---- DeviceState ----

uint32_t DeviceState::Reset() {
    Clear();
    ClearFlags();
    std::fill(std::begin(blockWords_), std::end(blockWords_), 0u);
    blockHalf_ = 0;
    statusBits_ = 0;
    flags_ = 0;
    return 0;
}

void DeviceState::Clear() {}

void DeviceState::ClearFlags() {
    flags_ = 0;
}

void* DeviceState::GetOwned(uint32_t) {
    return nullptr;
}

void DeviceState::SetOwned(uint32_t, void*) {}

// ---- TransferBuffer ----

bool TransferBuffer::StoreBlock(const ByteBuffer& block) {
    // The image comes first: a block it refuses is neither counted nor recorded, so the record
    // does not claim bytes that the image lacks.
    if (!image_.StoreBlock(block)) {
        return false;
    }
    ++storedCount_;
    // Without lineRead_ the whole record is emptied, not just this block's range. With
    // operationOnly_ set, ReadBlock then finds nothing that was stored up to now.
    if (!lineRead_) {
        operation_ = DeviceMemory();
    } else if (!operation_.StoreBlock(block)) {
        // Kept in the image but not in the record (no memory for it): read from the line when asked again.
        operation_.Discard(block);
    }
    return true;
}

bool TransferBuffer::ReadBlock(ByteBuffer& block) {
    // With operationOnly_ set, bytes that are held in the image alone count as missing, so the
    // caller has to fetch them again. foundCount_ moves on a hit only.
    if (!(operationOnly_ ? operation_ : image_).ReadBlock(block)) {
        return false;
    }
    ++foundCount_;
    return true;
}

bool TransferBuffer::Discard(const ByteBuffer& block) {
    // Both copies lose the block, or ReadBlock would still find it with operationOnly_ set. The
    // answer is the image's alone.
    operation_.Discard(block);
    return image_.Discard(block);
}

namespace {

void DiscardAreaOf(DeviceMemory& image, uint32_t areaKind) {
    if (areaKind == kAreaKeyed) {
        image.Keyed() = KeyedTable();
    } else if (MemoryArea* area = image.Area(areaKind)) {
        area->Clear();
    }
}

} // namespace

void TransferBuffer::DiscardArea(uint32_t areaKind) {
    DiscardAreaOf(operation_, areaKind);
    DiscardAreaOf(image_, areaKind);
}

// Makes the record of the area equal to the image's, so that ReadBlock finds these bytes even with
// operationOnly_ set. Nothing happens for a kind without a plain area on both sides.
void TransferBuffer::CountAreaAsRead(uint32_t areaKind) {
    const MemoryArea* held = image_.Area(areaKind);
    MemoryArea* read = operation_.Area(areaKind);
    if (held != nullptr && read != nullptr && !read->Assign(*held)) {
        // No memory for the copy: the area is read again.
        read->Clear();
    }
}

// The reverse of CountAreaAsRead: the image of the area shrinks to what this operation read. If
// the image holds bytes 0 to 99 and the operation read 40 to 59, only 40 to 59 remain. When there
// is no plain area to compare, or the copy fails, the area is dropped whole, so older bytes are
// not taken for fresh ones.
void TransferBuffer::DiscardEarlierReads(uint32_t areaKind) {
    MemoryArea* held = image_.Area(areaKind);
    const MemoryArea* read = operation_.Area(areaKind);
    if (held == nullptr || read == nullptr) {
        DiscardAreaOf(image_, areaKind);
        return;
    }
    // What this operation read is what the image holds of those ranges: the image keeps that alone.
    if (read->Ranges().empty() || !held->Assign(*read)) {
        held->Clear();
    }
}

// Writes the recorded ranges one after another, each as a little-endian offset, a little-endian
// length and then its bytes. Ranges of 4 and 2 bytes give 12 + 10 = 22 bytes. If one range cannot
// be read the result is empty, never a part of the list.
std::vector<uint8_t> TransferBuffer::OperationAreaBytes(uint32_t areaKind) const {
    std::vector<uint8_t> bytes;
    const MemoryArea* read = operation_.Area(areaKind);
    if (read == nullptr) {
        return bytes;
    }
    for (const MemoryRange& range : read->Ranges()) {
        // A position and not a pointer is kept, because the resize may move the vector's storage.
        const size_t at = bytes.size();
        bytes.resize(at + 8 + range.length);
        platform::StoreLE32(bytes.data() + at, range.offset);
        platform::StoreLE32(bytes.data() + at + 4, range.length);
        if (!read->Read(bytes.data() + at + 8, range, false)) {
            return {};
        }
    }
    return bytes;
}

namespace {

// The loaded bytes of the area from the address up to the first byte not loaded.
uint32_t LoadedRunFrom(const MemoryArea& area, uint32_t address) {
    const std::vector<MemoryRange>& ranges = area.Ranges();
    // The ranges are sorted and apart: the one that may hold the address is the last that starts at or
    // before it.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), address,
                                  [](uint32_t at, const MemoryRange& range) { return at < range.offset; });
    if (after == ranges.begin()) {
        return 0;
    }
    const MemoryRange& holder = *std::prev(after);
    // The address may lie in the gap behind the range. With ranges 0 to 9 and 20 to 29, address 25
    // gives a run of 5 and address 15 gives 0.
    if (holder.End() <= address) {
        return 0;
    }
    // A run also ends at the window's end: nothing outside it is read.
    const uint64_t end = std::min<uint64_t>(holder.End(), uint64_t{area.WindowStart()} + area.WindowLength());
    // The window can end at or before the address although the range goes on, and the unsigned
    // subtraction would then wrap. A range of 0 to 99 in a window of 0 to 63 gives 4 bytes from
    // address 60.
    return end > address ? static_cast<uint32_t>(end - address) : 0;
}

} // namespace

TransferBuffer::ReadingsBytes TransferBuffer::ReadingsByteCounts(uint32_t areaKind, uint32_t start) const {
    ReadingsBytes counts;
    const MemoryArea* area = image_.Area(areaKind);
    if (area == nullptr) {
        return counts;
    }
    counts.newer = LoadedRunFrom(*area, 0);
    if (start != 0) {
        // The part below start is newer and the part from start on is older. With bytes 0 to 63
        // loaded and start at 40, newer is cut from 64 to 40 and older is 24. A start of 0 means
        // there is no split, and the whole run counts as newer.
        counts.newer = std::min(counts.newer, start);
        counts.older = LoadedRunFrom(*area, start);
    }
    return counts;
}

uint32_t TransferBuffer::CopyReadings(uint32_t areaKind, uint32_t offset, uint8_t* out, uint32_t count) const {
    const MemoryArea* area = image_.Area(areaKind);
    if (area == nullptr || out == nullptr) {
        return 0;
    }
    // The count is cut at the first byte not loaded, so the copy may be shorter than asked. The
    // caller must go by the count returned, which is 0 when the first byte is missing.
    const uint32_t n = std::min(count, LoadedRunFrom(*area, offset));
    return n != 0 && area->Read(out, MemoryRange{offset, n}, false) ? n : 0;
}

// ---- DeviceBase ----

namespace {

// The text of an about record ends at its terminator or at the record's end.
constexpr uint32_t kAboutTextCapacity = kAboutRecordSize - kAboutTextOffset;

// The password text HasPassword asks GetPassword for, and the level that asks for any password.
constexpr uint32_t kPasswordTextSize = 32;
constexpr uint16_t kAnyPasswordLevel = 0xFFFF;

// Model capabilities the base reads.
constexpr uint32_t kCapabilityIdentificationAddress = 20;
constexpr uint32_t kCapabilityPasswordMaximumLength = 26;
// This one, the case capability and the checksum capability are asked with a null out pointer:
// whether the query succeeds is the whole answer.
constexpr uint32_t kCapabilityPasswordFlag = 31;
constexpr uint32_t kCapabilityPasswordCaseSensitive = 32;
constexpr uint32_t kCapabilityPasswordCount = 33;
constexpr uint32_t kCapabilityPasswordLevel = 34;
constexpr uint32_t kCapabilityPasswordMask = 35;
constexpr uint32_t kCapabilityRepliesCarryChecksum = 40;

// The fields of a PasswordProtection record, each a u16.
constexpr uint32_t kPasswordProtectionFields = kPasswordProtectionSize / 2;

// The custom data a device without any answers with.
constexpr uint32_t kEmptyCustomDataLength = 4;

// The device objects that exist. A progress callback may close the handle, reset the device or replace the
// connection, each of which deletes the device object while one of its operations waits in the callback.
platform::LiveRegistry& Devices() {
    // Made at its first use, so a device constructed during static initialisation already finds
    // it.
    static platform::LiveRegistry registry;
    return registry;
}

// One password's protection as PasswordProtection reports it.
struct Protection {
    uint16_t level = 0;
    uint16_t mask = 0;
    uint16_t setBits = 0;
    uint16_t flags = 0;
    uint16_t maximumLength = 0;
};

} // namespace

DeviceBase::DeviceBase(ConnectionRecord* connection, uint32_t deviceFlags)
    : connection_(connection), deviceFlags_(deviceFlags), serial_(Devices().Add(this)) {}

DeviceBase::~DeviceBase() {
    // Leaves the registry first, so IsLive answers false for this device while its members are
    // being torn down.
    Devices().Remove(this);
    customData_.reset();
    customLength_ = 0;
    // The subclass's state goes before the base's members, as each family's destructor would delete it.
    state_.reset();
    holder_.reset();
    model_.reset();
    frameFormat_.reset();
    writeSide_.Clear();
    readSide_.Clear();
}

void DeviceBase::InstallState(std::unique_ptr<DeviceState> state) {
    state_ = std::move(state);
    // A null state is allowed and leaves the device without one, so users of state_ test it first.
    if (state_) {
        state_->Reset();
    }
}

// Always answers 0, so a method can record an error and fail in one return statement.
int32_t DeviceBase::Fail(uint32_t code, uint32_t extended) const {
    ReportError(connection_, code, extended);
    return 0;
}

// The pointer is looked up and not followed, so it may be a dead one. The serial is needed as
// well, because a new device can be given the address of a deleted one.
bool DeviceBase::IsLive(const DeviceBase* device, uint64_t serial) {
    return Devices().Contains(device, serial);
}

// Ends an operation whose device has gone, using nothing but what the caller saved. The connection
// may have gone with the device, so it is checked by its own serial before the error is put on it.
int32_t DeviceBase::Abandoned(ConnectionRecord* connection, uint64_t connectionSerial) {
    ReportError(IsLiveConnection(connection, connectionSerial) ? connection : nullptr, kErrorCancelled);
    return 0;
}

bool DeviceBase::Progress(uint32_t code, uintptr_t value, int32_t& answer) {
    // Both are copied because this object may no longer exist when CallProgress returns. On a
    // false answer the caller must leave without touching a member. Without a valid connection no
    // callback runs and the answer is 1.
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    answer = IsInvalidContext(connection) ? 1 : connection->CallProgress(code, value);
    return IsLive(this, serial);
}

bool DeviceBase::OptionalCapability(uint32_t id, void* out) {
    if (!model_) {
        return false;
    }
    // A model refuses an id it does not know with "not supported"; here that only means the answer is
    // missing, so what the connection held before stays.
    const bool valid = !IsInvalidContext(connection_);
    const uint32_t code = valid ? connection_->errorCode : 0;
    const uint32_t extended = valid ? connection_->extendedError : 0;
    if (model_->QueryCapability(id, out)) {
        return true;
    }
    if (valid) {
        connection_->errorCode = code;
        connection_->extendedError = extended;
    }
    return false;
}

bool DeviceBase::OnSerialLine() const {
    return !IsInvalidContext(connection_) && (connection_->parameters.kind & kConnectionClassSerial) != 0;
}

int32_t DeviceBase::CheckReady() {
    return 1;
}

int32_t DeviceBase::PasswordKey() {
    // The model's family code wins over the frame format's device type, so the key can differ
    // before and after CreateModel. With neither object it is 0.
    if (model_) {
        return static_cast<int32_t>(model_->GetFamilyCode());
    }
    return frameFormat_ ? static_cast<int32_t>(frameFormat_->DeviceType()) : 0;
}

// Finds out whether a password that is set guards one of the levels asked for, compares the text
// given with the device's own when one does, and then adds an entry for the levels. The entry goes
// under the device's name and PasswordKey.
int32_t DeviceBase::ConfirmPassword(const char* text, int32_t length, uint32_t levelBits) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    // A negative length means that the text ends at its terminator. A null text counts as empty,
    // whatever the length says.
    const size_t textLength = length >= 0 ? static_cast<size_t>(length) : (text != nullptr ? std::strlen(text) : 0);
    const std::string given = text != nullptr ? std::string(text, textLength) : std::string();

    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    char name[kSerialTextSize] = {};
    if (ReadPasswordName(name) == 0) {
        return 0;
    }
    const int32_t key = PasswordKey();
    const bool caseSensitive = OptionalCapability(kCapabilityPasswordCaseSensitive, nullptr);

    // Is any password that is set guarding one of the levels asked for? A device without a state to tell
    // which of its passwords are set counts as having them all. Asking may read the device; when that fails
    // (a cancel, a line that fell silent) nothing is confirmed: an unknown answer is never "none is set".
    bool guarded = false;
    const uint32_t count = PasswordCount();
    uint32_t setBits = 0;
    if (count != 0 && count != 0xFFFF) {
        // HasPassword answers 0 both when no password is set and when asking failed. The error
        // code tells the two apart, so it is cleared before the call, and what stood there is put
        // back once the call has gone well.
        const uint32_t code = connection_->errorCode;
        const uint32_t extended = connection_->extendedError;
        connection_->errorCode = kErrorNone;
        connection_->extendedError = 0;
        setBits = HasPassword();
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (IsInvalidContext(connection_)) {
            return Fail(kErrorCancelled);
        }
        if (connection_->errorCode != kErrorNone) {
            return 0;
        }
        connection_->errorCode = code;
        connection_->extendedError = extended;
    }
    for (uint32_t index = 0; index < count && setBits != 0; ++index) {
        // The index goes in through the same variable that the answer comes out of, so both are
        // loaded afresh for each password.
        uint16_t level = static_cast<uint16_t>(index);
        uint16_t mask = static_cast<uint16_t>(index);
        const bool hasLevel = OptionalCapability(kCapabilityPasswordLevel, &level);
        const bool hasMask = OptionalCapability(kCapabilityPasswordMask, &mask);
        // The password must cover a level asked for and also be set. With level bits 2, a level of
        // 2, a mask of 1 and set bits of 1, both tests hold and the levels are guarded. Without a
        // state the set bits are 0xFFFF, so a mask other than 0 passes the second test.
        if (hasLevel && hasMask && (level & levelBits) != 0 && (setBits & mask) != 0) {
            guarded = true;
        }
    }
    PasswordEntries entries(connection_);
    if (!guarded) {
        // Nothing that is set guards these levels, so the text given is not compared and the entry
        // carries an empty one.
        entries.Add(levelBits, name, key, "");
        return 1;
    }

    char stored[kPasswordTextSize + 1] = {};
    if (GetPassword(stored, static_cast<uint16_t>(levelBits), sizeof stored, 0) == 0) {
        return 0;
    }
    const size_t storedLength = strnlen(stored, sizeof stored);
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be
    // where char is signed.
    const auto same = [caseSensitive](char a, char b) {
        return caseSensitive
                   ? a == b
                   : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // The lengths are compared first. The equal call is bounded by the given text alone and would
    // otherwise run past the end of a shorter stored one.
    if (storedLength != given.size() || !std::equal(given.begin(), given.end(), stored, same)) {
        // A wrong password confirms nothing.
        return Fail(kErrorPasswordNeeded);
    }
    entries.Add(levelBits, name, key, given.c_str());
    return 1;
}

int32_t DeviceBase::CreateModel() {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // The old model goes before the factory runs, so after a failure there is no model at all and
    // not one that belongs to another device type.
    model_.reset();
    if (modelFactory_ == nullptr) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    model_ = modelFactory_(connection_, frameFormat_->DeviceType());
    return model_ ? 1 : 0;
}

int32_t DeviceBase::QueueStartCommand(const void*) {
    return 0;
}

int32_t DeviceBase::GetAboutInfo(void* record, uint32_t flags) {
    InformationRequest request;
    request.about = record;
    return GetInfo(&request, flags);
}

// A null buffer asks for the length. Otherwise the data is cut to the size given, or the rest is
// filled with zeros: 6 bytes into a buffer of 10 copies 6, clears 4 and answers 6. A device
// without custom data behaves as if it held 4 zero bytes.
uint32_t DeviceBase::GetCustomData(void* buffer, uint32_t size) const {
    static const uint8_t kNone[kEmptyCustomDataLength] = {};
    const uint8_t* data = customData_ ? customData_.get() : kNone;
    const uint32_t length = customData_ ? customLength_ : kEmptyCustomDataLength;
    if (buffer == nullptr) {
        return length;
    }
    const uint32_t copied = std::min(size, length);
    std::memcpy(buffer, data, copied);
    std::memset(static_cast<uint8_t*>(buffer) + copied, 0, size - copied);
    return copied;
}

int32_t DeviceBase::SetCustomData(const void* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        customData_.reset();
        customLength_ = 0;
        return 1;
    }
    // The copy is made before the old data is let go, so running out of memory leaves the earlier
    // custom data in place.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        return Fail(kErrorOutOfMemory, length);
    }
    std::memcpy(copy.get(), data, length);
    customData_ = std::move(copy);
    customLength_ = length;
    return 1;
}

int32_t DeviceBase::SetIdentification(const void* data, uint32_t word, uint32_t bits) {
    if (!model_ || !state_) {
        return Fail(kErrorObjectMissing);
    }
    char firmware[32] = {};
    // The text itself is not used; the call only makes sure that the model can give a version
    // text.
    if (GetFirmwareText(firmware, sizeof firmware) == 0) {
        return Fail(kErrorObjectMissing);
    }
    state_->SetBlockWord(0, word);
    state_->SetBlockWord(1, bits);
    // The length is given in bits and only whole bytes are stored: 20 bits store 2 bytes. With
    // less than 8 bits, or without data, setting the two block words is all there is to do.
    if (data == nullptr || bits / 8 == 0) {
        return 1;
    }
    uint32_t address = 0;
    if (!OptionalCapability(kCapabilityIdentificationAddress, &address)) {
        return Fail(kErrorNotSupported);
    }
    ByteBuffer block;
    block.areaKind = 1;
    block.address = address;
    block.regionLength = bits / 8;
    if (!block.Append(data, bits / 8)) {
        return Fail(kErrorOutOfMemory, bits / 8);
    }
    // Stored on both sides, so that the read side and the write side hold the same identification
    // bytes.
    if (!readSide_.StoreBlock(block) || !writeSide_.StoreBlock(block)) {
        return Fail(kErrorOutOfMemory, bits / 8);
    }
    return 1;
}

int32_t DeviceBase::GetStatusWord(uint32_t* out) {
    if (out != nullptr) {
        *out = statusWord_;
    }
    return 1;
}

std::unique_ptr<DeviceBase> DeviceBase::GetDataGroup(ConnectionRecord*, uint32_t, uint32_t, uint32_t) {
    NotSupported();
    return nullptr;
}

int32_t DeviceBase::GetPassword(char* text, uint16_t, uint32_t capacity, uint32_t) {
    // A text without room is left alone: even its terminator would be written past it.
    if (text != nullptr && capacity > 0) {
        text[0] = '\0';
    }
    return NotSupported();
}

int32_t DeviceBase::GetReadings(uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return NotSupported();
}

uint32_t DeviceBase::HasPassword() {
    char text[kPasswordTextSize] = {};
    // The text is thrown away; the call matters for its success and for what it leaves in the
    // state's status bits.
    if (GetPassword(text, kAnyPasswordLevel, sizeof text, 0) == 0) {
        return 0;
    }
    if (!state_) {
        return 0xFFFF;
    }
    const uint32_t bits = state_->StatusBits();
    // Status bit 16 becomes bit 1 and status bit 17 becomes bit 0. Status bits of 0x00010000 give
    // 2, 0x00020000 give 1, and both together give 3. Callers match the result against the masks
    // that the model reports.
    return ((bits >> 16) & 1u) << 1 | ((bits >> 17) & 1u);
}

int32_t DeviceBase::GetFirmwareText(char* buffer, uint32_t capacity) {
    if (!model_) {
        return 0;
    }
    return model_->GetVersionText(buffer, capacity) ? 1 : 0;
}

uint32_t DeviceBase::LogOn(const char*, const char*) {
    return static_cast<uint32_t>(NotSupported());
}

uint32_t DeviceBase::PasswordCount() {
    // 0xFFFF stands for a count that cannot be told, so callers test for it before they use the
    // count as a limit.
    if (!model_) {
        return 0xFFFF;
    }
    uint16_t count = 0;
    return model_->QueryCapability(kCapabilityPasswordCount, &count) ? count : 0xFFFFu;
}

int32_t DeviceBase::PasswordProtection(void* record, uint32_t index) {
    if (record == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (!model_ || IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    const uint32_t count = PasswordCount();
    if (count == 0xFFFF || index >= count || index > 0xFFFF) {
        return Fail(kErrorBadArgument);
    }
    // The model learns which password is meant from the u16 it answers through.
    Protection protection;
    protection.level = static_cast<uint16_t>(index);
    protection.mask = static_cast<uint16_t>(index);
    protection.maximumLength = static_cast<uint16_t>(index);
    // A failed query may leave the index in the field, so the field is set to 0. Otherwise
    // password 2 could be reported with level 2.
    if (!OptionalCapability(kCapabilityPasswordLevel, &protection.level)) {
        protection.level = 0;
    }
    if (!OptionalCapability(kCapabilityPasswordMask, &protection.mask)) {
        protection.mask = 0;
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const uint32_t code = connection_->errorCode;
    const uint32_t extended = connection_->extendedError;
    // Cleared so that a cancel found after HasPassword can only come from that call and not from
    // an earlier operation.
    connection_->errorCode = kErrorNone;
    const uint32_t setBits = HasPassword();
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (IsInvalidContext(connection_) || connection_->errorCode == kErrorCancelled) {
        // The caller asked to stop while the device was read.
        return Fail(kErrorCancelled);
    }
    // A device that cannot tell which passwords are set reports none set; that is no failure here.
    connection_->errorCode = code;
    connection_->extendedError = extended;
    // Keeps the bits of this one password: set bits of 3 with a mask of 2 report 2.
    protection.setBits = static_cast<uint16_t>(setBits & protection.mask);
    // Bit 0 tells that the password flag capability is there and bit 1 that the case capability
    // is; a model with both gives 3.
    protection.flags = static_cast<uint16_t>((OptionalCapability(kCapabilityPasswordFlag, nullptr) ? 1u : 0u) |
                                             (OptionalCapability(kCapabilityPasswordCaseSensitive, nullptr) ? 2u : 0u));
    if (!OptionalCapability(kCapabilityPasswordMaximumLength, &protection.maximumLength)) {
        protection.maximumLength = 0;
    }
    // The record: u16 level, mask, set bits, flags, then the maximum length twice.
    auto* bytes = static_cast<uint8_t*>(record);
    const uint16_t fields[kPasswordProtectionFields] = {protection.level,         protection.mask,
                                                        protection.setBits,       protection.flags,
                                                        protection.maximumLength, protection.maximumLength};
    for (uint32_t i = 0; i < kPasswordProtectionFields; ++i) {
        // Stored byte by byte in little-endian order, so the record needs no alignment. The set
        // bits land at offset 4 and the maximum length at 8 and again at 10.
        platform::StoreLE16(bytes + 2 * i, fields[i]);
    }
    return 1;
}

int32_t DeviceBase::GetLastReadings(uint32_t count, uint32_t flags) {
    // 8 bytes a reading and 8 in front, counted wide: a count near 2^29 must not wrap into a small buffer.
    const uint64_t size = uint64_t{count} * 8 + 8;
    if (size > UINT32_MAX) {
        return Fail(kErrorOutOfMemory, UINT32_MAX);
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]());
    if (!buffer) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(size));
    }
    // The buffer carries its own size in its first 4 bytes: 10 readings make 10 * 8 + 8 = 88. It
    // is freed when this method returns, so the caller gets the result of GetReadings but none of
    // the bytes.
    platform::StoreLE32(buffer.get(), static_cast<uint32_t>(size));
    return GetReadings(0, buffer.get(), flags, UINT32_MAX, UINT32_MAX, count, 0);
}

int32_t DeviceBase::ClearStatusWord(uint32_t flag) {
    if (flag != 0) {
        return NotSupported();
    }
    statusWord_ = 0;
    return 1;
}

int32_t DeviceBase::SetPassword(const char*, int32_t, uint32_t, uint32_t level) {
    // With a level other than 0 an empty SetInfo runs first, and if that fails its failure is the
    // answer. SetInfo may end in the deletion of this device, hence the saved serials. The base
    // sets no password itself.
    if (level != 0) {
        const uint64_t serial = serial_;
        ConnectionRecord* connection = connection_;
        const uint64_t connectionSerial = ConnectionSerial(connection);
        InformationRequest empty;
        const int32_t written = SetInfo(&empty, 0);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (written == 0) {
            return 0;
        }
    }
    return NotSupported();
}

int32_t DeviceBase::CachePasswordEntry(uint32_t level, uint32_t store) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    char name[kSerialTextSize] = {};
    if (ReadPasswordName(name) == 0) {
        return 0;
    }
    PasswordEntries entries(connection_);
    const int32_t key = PasswordKey();
    if (store != 0) {
        return entries.Add(level, name, key, "") ? 1 : 0;
    }
    return entries.SetFirstValue(level, name, key) ? 1 : 0;
}

// Takes the name from the caller's text through PasswordName, as SetPasswordLevel does.
// CachePasswordEntry and SetLinkPassword use ReadPasswordName instead, which can fail.
int32_t DeviceBase::ForgetPassword(const char* text, int32_t length) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    const std::string name = PasswordName(text, length);
    return PasswordEntries(connection_).Update(name.c_str(), PasswordKey(), 0xFFFFFFFFu) ? 1 : 0;
}

int32_t DeviceBase::SetPasswordLevel(uint32_t level, const char* text, int32_t length) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    const std::string name = PasswordName(text, length);
    return PasswordEntries(connection_).Add(level, name.c_str(), PasswordKey(), "") ? 1 : 0;
}

// Stores nothing: it checks that the entries already cover the levels asked for, and otherwise
// records that a password is needed.
int32_t DeviceBase::SetLinkPassword(uint32_t levels) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    char name[kSerialTextSize] = {};
    if (ReadPasswordName(name) == 0) {
        return 0;
    }
    // All the levels must be covered, not just one: levels 3 with an entry for 1 is not enough.
    // Levels of 0 pass at once.
    if ((PasswordEntries(connection_).Lookup(name, PasswordKey()) & levels) == levels) {
        return 1;
    }
    // A device whose model says it has no passwords guards nothing. A device that cannot say (or takes
    // log-ons instead of passwords) needs the entry.
    uint16_t count = 0;
    if (OptionalCapability(kCapabilityPasswordCount, &count) && count == 0) {
        return 1;
    }
    return Fail(kErrorPasswordNeeded);
}

namespace {

// Takes up to n bytes off the front of the buffer.
void DropFront(ByteBuffer& buffer, uint32_t n) {
    buffer.Remove(0, std::min(n, buffer.Length()));
}

// Takes up to n bytes off the end of the buffer.
void DropBack(ByteBuffer& buffer, uint32_t n) {
    // The minimum keeps the unsigned length from wrapping: taking 2 bytes off a buffer of 1 leaves
    // 0.
    buffer.SetLength(buffer.Length() - std::min(n, buffer.Length()));
}

} // namespace

int32_t DeviceBase::TrimReplyIfCapable(ByteBuffer& buffer) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    DropFront(buffer, frameFormat_->GetReplyHeaderLength());
    // The checksum is taken off only if the model says that its replies carry one. Without a model
    // just the header goes.
    if (model_ && model_->QueryCapability(kCapabilityRepliesCarryChecksum, nullptr)) {
        DropBack(buffer, ChecksumWidth(GetChecksumType()));
    }
    return 1;
}

int32_t DeviceBase::TrimReply(ByteBuffer& buffer) {
    return TrimReplyIf(buffer, 1);
}

int32_t DeviceBase::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // With a header of 3 bytes and a checksum of 2, a reply of 10 bytes keeps 5. A reply shorter
    // than its frame ends up empty and is not refused here.
    DropFront(buffer, frameFormat_->GetReplyHeaderLength());
    if (flag != 0) {
        DropBack(buffer, ChecksumWidth(GetChecksumType()));
    }
    return 1;
}

int32_t DeviceBase::VerifyChecksum(ByteBuffer& reply) {
    const uint16_t type = GetChecksumType();
    const uint32_t width = ChecksumWidth(type);
    // Comes before the subtraction below, which would wrap for a shorter reply. A reply that is
    // nothing but its checksum fails, and so does an empty one even when the type has no width.
    if (reply.Length() <= width) {
        return Fail(kErrorChecksum);
    }
    const uint32_t covered = reply.Length() - width;
    Checksum checksum(type);
    if (width == 0) {
        return 1;
    }
    // The checksum stands at the end and covers all that comes before it: in a reply of 10 bytes
    // with a width of 2, the first 8 are summed and compared with the last 2.
    if (!checksum.Compute(reply.Data(), covered) ||
        std::memcmp(checksum.ValueBytes(), reply.Data() + covered, width) != 0) {
        return Fail(kErrorChecksum);
    }
    return 1;
}

int32_t DeviceBase::GetSerialText(char* buffer, uint32_t capacity, uint32_t flags) {
    // Emptied before the query, so a caller that ignores a failure still finds a terminated text.
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = '\0';
    }
    uint8_t record[kAboutRecordSize] = {};
    std::memcpy(record, &kAboutRecordSize, sizeof kAboutRecordSize);
    if (GetAboutInfo(record, flags) == 0) {
        return 0;
    }
    // Only locals from here on: the query may have run the progress callback.
    if (buffer != nullptr && capacity > 0) {
        const char* text = reinterpret_cast<const char*>(record + kAboutTextOffset);
        // The text may fill its field without a terminator, so the search stops at the record's
        // end. One byte of the capacity is kept for the terminator.
        const size_t length = std::min<size_t>(strnlen(text, kAboutTextCapacity), capacity - 1);
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
    return 1;
}

uint32_t DeviceBase::GetStateFlags() {
    return 0;
}

int32_t DeviceBase::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (!model_) {
        return 0;
    }
    return model_->OnReply(block, time) ? 1 : 0;
}

int32_t DeviceBase::PrepareReply(ByteBuffer& reply) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // Grows the reply from its data length to the length on the line, the reverse of TrimReply: 16
    // data bytes with a header of 3 and a checksum of 2 make 21. The sum is taken in 64 bits so
    // that it cannot wrap.
    const uint64_t wanted =
        uint64_t{reply.Length()} + frameFormat_->GetReplyHeaderLength() + ChecksumWidth(GetChecksumType());
    if (wanted > UINT32_MAX || !reply.SetLength(static_cast<uint32_t>(wanted))) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX)));
    }
    return 1;
}

int32_t DeviceBase::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t DeviceBase::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // The lead byte goes in before the sum is taken, because AppendSum covers the whole buffer.
    // With a flag of 0 it is all that is added.
    if (!buffer.InsertByte(frameFormat_->GetLeadByte(), 0)) {
        return Fail(kErrorOutOfMemory, buffer.Length() + 1);
    }
    if (flag == 0) {
        return 1;
    }
    return AppendSum(buffer);
}

int32_t DeviceBase::ReserveFrame(ByteBuffer& buffer, uint32_t extra) {
    // Only the capacity grows; the length stays as it is.
    const uint64_t framed = uint64_t{buffer.Length()} + extra;
    if (framed > UINT32_MAX || (buffer.Capacity() < framed && !buffer.Reserve(static_cast<uint32_t>(framed)))) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(framed, UINT32_MAX)));
    }
    return 1;
}

int32_t DeviceBase::AppendSum(ByteBuffer& buffer) {
    Checksum checksum(GetChecksumType());
    // The sum is worked out before the buffer changes, so a checksum type that cannot be computed
    // leaves the message as it was.
    if (!checksum.Compute(buffer.Data(), buffer.Length())) {
        return NotSupported();
    }
    if (!buffer.Append(checksum.ValueBytes(), checksum.Width())) {
        return Fail(kErrorOutOfMemory, buffer.Length() + checksum.Width());
    }
    return 1;
}

// This and the next two methods answer 0 when there is no model as well as when the model refuses.
// In the first case no error is recorded here.
int32_t DeviceBase::ModelPrepareReply(ByteBuffer& block) {
    return model_ && model_->PrepareReply(block) ? 1 : 0;
}

int32_t DeviceBase::ModelPrepareRequest(ByteBuffer& block) {
    return model_ && model_->PrepareRequest(block) ? 1 : 0;
}

int32_t DeviceBase::ModelPrepareExpected(ByteBuffer& block) {
    return model_ && model_->PrepareExpected(block) ? 1 : 0;
}

int32_t DeviceBase::AddToReadBuffer(ByteBuffer& block) {
    return readSide_.StoreBlock(block) ? 1 : 0;
}

void DeviceBase::AfterReplyTrimmed(ByteBuffer&) {}

int32_t DeviceBase::FindCachedReply(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    const ByteBuffer* request = exchange.buffers[1];
    if (reply == nullptr || request == nullptr) {
        return 0;
    }
    // The lookup goes by the header of the block, so the reply borrows the request's area, address
    // and length. The old header is kept to be put back on a miss, so that the reply can still be
    // used for a real exchange.
    const BlockHeader before = *reply;
    reply->areaKind = request->areaKind;
    reply->address = request->address;
    reply->regionLength = request->regionLength;
    if (readSide_.ReadBlock(*reply)) {
        return 1;
    }
    // Assigning through the base type restores the header alone and leaves the buffer's bytes out
    // of it.
    static_cast<BlockHeader&>(*reply) = before;
    return 0;
}

bool DeviceBase::AttachConnection(uint32_t type, const char* portName) {
    // The old holder goes first, which closes its link. If the new one cannot be made, the device
    // is left with no holder.
    holder_.reset();
    holder_ = Connection::Create(connection_, type, portName);
    return holder_ != nullptr;
}

namespace {

bool IsSerialConnection(const ConnectionRecord* connection) {
    return !IsInvalidContext(connection) && (connection->parameters.kind & kConnectionClassSerial) != 0;
}

} // namespace

void DeviceBase::ReleaseConnection() {
    // Gives back one use that Connection::Open counted; the holder and its link stay for the next
    // operation.
    if (holder_ && IsSerialConnection(connection_)) {
        holder_->Release();
    }
}

bool DeviceBase::IsLinkReady() {
    // A connection that is not serial passes without a holder. A serial one needs a holder that
    // has a link, which a NullConnection never has. Whether the port is open is not asked here.
    if (IsSerialConnection(connection_) && (!holder_ || holder_->Link() == nullptr)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    return true;
}

} // namespace kx
