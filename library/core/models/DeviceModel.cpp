/*
 * Supplies the base behaviour an instrument family's model builds on: a version-and-id identity
 * for the model and another for its part, moved to and from streams and packed records, plus
 * defaults for operations a family may override. Shared steps reach family code through virtual
 * calls: AddTransfer has BuildOperationList fill the request, LocateItem asks GetItem, and
 * FormatItems and ParseItems pick a block with HasItem first. Some defaults record an error
 * through Fail, on the connection given at construction; others just answer false, true or 0.
 */
#include "core/models/DeviceModel.h"

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "platform/ByteOrder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace kx {

namespace {

// The caller's version-information record: where each field lies.
constexpr size_t kInfoSizeOffset = 0;
constexpr size_t kInfoFamilyOffset = 4;
constexpr size_t kInfoMajorOffset = 8;
constexpr size_t kInfoMinorOffset = 10;
constexpr size_t kInfoLetterOffset = 12;
// The one-byte letter at 12 puts the part's u16 fields at the odd offsets 13 and 15, so a
// naturally aligned struct laid over the record would not match.
constexpr size_t kInfoPartMajorOffset = 13;
constexpr size_t kInfoPartMinorOffset = 15;
constexpr size_t kInfoPartLetterOffset = 17;
// The two ids end at byte 22, past the 18-byte minimum, so they may be written only after the size
// has been checked against 22.
constexpr size_t kInfoModelIdOffset = 18;
constexpr size_t kInfoPartIdOffset = 20;

// The two result words of the 36-byte extended-information request.
constexpr size_t kExtendedResultOffset = 20;

// What a failed allocation of a transfer request reports as its size: the three buffers as the callers
// have always been told, whatever the buffers take in this build.
constexpr uint32_t kTransferRequestBytes = 336;

// Bits AddTransfer's two flags set in the flags word of each buffer of the request.
constexpr uint16_t kTransferFlagBit = 0x0002;
constexpr uint16_t kTransferSecondFlagBit = 0x1000;

// The version record is packed and little-endian: a field is written and read byte by byte at its
// offset, whatever the alignment.
template <typename T> void StoreField(uint8_t* record, size_t offset, T value) {
    // The width comes from T, so callers name it: a uint16_t 0x0102 stored at offset 8 puts 02 in
    // byte 8 and 01 in byte 9.
    platform::StoreLE(record + offset, value, sizeof value);
}

template <typename T> T LoadField(const uint8_t* record, size_t offset) {
    return static_cast<T>(platform::LoadLE(record + offset, sizeof(T)));
}

// A capability answer in the width its id has; nothing when the caller gave no out.
template <typename T> void Answer(void* out, T value) {
    if (out != nullptr) {
        // out carries neither type nor size, so the caller must have room for sizeof(T) bytes;
        // memcpy also spares it from having to be aligned for T.
        std::memcpy(out, &value, sizeof value);
    }
}

uint8_t LowerCaseLetter(uint8_t letter) {
    // Touches ASCII capitals alone: 'B' (0x42) becomes 'b' (0x62), while 0, for no letter, passes
    // through unchanged.
    return letter >= 'A' && letter <= 'Z' ? static_cast<uint8_t>(letter - 'A' + 'a') : letter;
}

// One u16 through the stream, low byte first. The stream reports a failed transfer only in its recorded
// error, so success is told by its position: it moves by two bytes exactly when both came.
bool ReadWord(FileStream& stream, uint16_t& value) {
    const uint64_t before = stream.Position();
    uint16_t word = 0;
    stream.ReadU16(&word);
    if (stream.Position() != before + sizeof word) {
        return false;
    }
    // Assigned only after the position check, so a short read leaves the caller's word as it was.
    value = word;
    return true;
}

bool WriteWord(FileStream& stream, uint16_t value) {
    const uint64_t before = stream.Position();
    stream.WriteU16(value);
    return stream.Position() == before + sizeof value;
}

} // namespace

bool SetItemDescriptor(InfoItem& descriptor, uint32_t areaKind, uint32_t address, uint32_t length, uint8_t formatCode,
                       uint8_t secondFormatCode, bool flag) {
    descriptor.areaKind = areaKind;
    descriptor.address = address;
    descriptor.length = length;
    descriptor.formatCode = formatCode;
    descriptor.secondFormatCode = secondFormatCode;
    // Changes bit 0 and keeps the rest, so a reused descriptor carries its other flag bits over:
    // 0x0006 becomes 0x0007 with flag set and stays 0x0006 without it.
    descriptor.flags = static_cast<uint16_t>(flag ? descriptor.flags | 0x0001u : descriptor.flags & ~0x0001u);
    return true;
}

// --- DeviceModelHeader ---

DeviceModelHeader::DeviceModelHeader(ConnectionRecord* connection, uint16_t versionMajor, uint16_t versionMinor,
                                     uint16_t modelId)
    : connection_(connection), versionMajor_(versionMajor), versionMinor_(versionMinor), modelId_(modelId) {}

uint16_t DeviceModelHeader::GetModelId() {
    return modelId_;
}

uint8_t DeviceModelHeader::GetRevisionLetter() {
    return 0;
}

bool DeviceModelHeader::GetVersionText(char* buffer, uint32_t capacity) {
    char text[16]; // "65535.65535" and its terminator at most
    const int length = std::snprintf(text, sizeof text, "%hu.%hu", versionMajor_, versionMinor_);
    // snprintf's length leaves out the terminator, hence >=: "12.345" has length 6 and needs a
    // capacity of 7. Formatting into a local first keeps the caller's buffer untouched on refusal.
    if (buffer == nullptr || length < 0 || static_cast<uint32_t>(length) >= capacity) {
        return false;
    }
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return true;
}

uint32_t DeviceModelHeader::GetTypeCode() {
    return 0;
}

bool DeviceModelHeader::QueryCapability(uint32_t id, void* out) {
    return GetHeaderField(id, out);
}

bool DeviceModelHeader::Read(FileStream& stream) {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t id = 0;
    // Stops at the first word that fails. The members are set only after all three reads, but the
    // stream is not rewound.
    if (!ReadWord(stream, major) || !ReadWord(stream, minor) || !ReadWord(stream, id)) {
        return false;
    }
    versionMajor_ = major;
    versionMinor_ = minor;
    modelId_ = id;
    return true;
}

bool DeviceModelHeader::Write(FileStream& stream) const {
    // The order must stay that of Read. A failure stops the chain, so the stream may be left with
    // part of the six bytes.
    return WriteWord(stream, versionMajor_) && WriteWord(stream, versionMinor_) && WriteWord(stream, modelId_);
}

// Ids 1 and 2 go through the virtual getters, so a family's override shows here; ids 3 and 4 come
// straight from the stored words.
bool DeviceModelHeader::GetHeaderField(uint32_t id, void* out) {
    switch (id) {
    case 1:
        Answer<uint8_t>(out, GetRevisionLetter());
        return true;
    case 2:
        Answer<uint16_t>(out, GetModelId());
        return true;
    case 3:
        Answer<uint16_t>(out, versionMajor_);
        return true;
    case 4:
        Answer<uint16_t>(out, versionMinor_);
        return true;
    default:
        Fail(kErrorNotSupported);
        return false;
    }
}

void DeviceModelHeader::Fail(uint32_t code, uint32_t extended) const {
    ReportError(connection_, code, extended);
}

// --- DeviceModelPart ---

uint32_t DeviceModelPart::PartQuery(uint32_t, uint32_t) {
    return 0;
}

// --- DeviceModel ---

DeviceModel::DeviceModel(ConnectionRecord* connection) : DeviceModelHeader(connection), part_(connection) {}

uint32_t DeviceModel::GetTypeCode() {
    // The OR equals an addition as long as the family code has bit 16 clear; the base's code 0
    // gives 0x10000.
    return 0x10000u | GetFamilyCode();
}

bool DeviceModel::QueryCapability(uint32_t id, void* out) {
    switch (id) {
    case 9:
        Answer<uint16_t>(out, 8);
        return true;
    case 10: {
        // Only whether id 15 is answered counts here: its value goes to scratch space, so that a family's
        // wider answer to 15 never lands in the caller's two bytes.
        alignas(8) uint8_t scratch[64] = {};
        // A virtual call, so a family that answers 15 makes 10 work too. Its answer must fit the
        // 64 scratch bytes. Unless overridden, 15 reaches the default case below, and asking for
        // 10 then records "not supported".
        if (!QueryCapability(15, scratch)) {
            return false;
        }
        Answer<uint16_t>(out, 8);
        return true;
    }
    case 14:
    case 18:
    case 40:
        return true;
    case 11:
        // Also virtual: 11 follows whatever a family answers for 41, in that answer's width, and
        // is "not supported" while 41 is.
        return QueryCapability(41, out);
    case 12:
        return part_.QueryCapability(3, out);
    case 13:
        return part_.QueryCapability(4, out);
    case 19:
    case 22:
    case 23:
        Answer<uint16_t>(out, 0);
        // A false without a recorded error, as for 25 and 32, unlike the default case; callers
        // cannot count on finding an error after every false.
        return false;
    case 25:
    case 32:
        return false;
    case 20:
    case 21:
        Answer<uint32_t>(out, 0);
        return true;
    case 33:
        Answer<uint16_t>(out, 1);
        return true;
    case 1:
    case 2:
    case 3:
    case 4:
        return GetHeaderField(id, out);
    default:
        Fail(kErrorNotSupported);
        return false;
    }
}

bool DeviceModel::SetCapability(uint32_t, const void*) {
    return false;
}

bool DeviceModel::ReadFrom(FileStream& stream) {
    // A failed second half puts the first back, so the model never keeps half a stored identity.
    const uint16_t major = versionMajor_;
    const uint16_t minor = versionMinor_;
    const uint16_t id = modelId_;
    if (!Read(stream)) {
        return false;
    }
    // The part's Read leaves the part unchanged when it fails, so only the model's own words need
    // putting back. The letters are not in the stream form and keep their values.
    if (!part_.Read(stream)) {
        SetVersion(major, minor);
        SetIdWord(id);
        return false;
    }
    return true;
}

bool DeviceModel::WriteTo(FileStream& stream) {
    return Write(stream) && part_.Write(stream);
}

uint32_t DeviceModel::GetFamilyCode() {
    return 0;
}

bool DeviceModel::FamilyCheck(DeviceRequest*, uint32_t) {
    return true;
}

bool DeviceModel::DecodeExtendedInfo(void*, DeviceMemory&, DeviceBase*) {
    Fail(kErrorNotSupported);
    return false;
}

bool DeviceModel::BuildOperationList(DeviceRequest&, uint32_t, uint32_t) {
    Fail(kErrorNotSupported);
    return false;
}

bool DeviceModel::AddTransfer(BlockListSet& lists, uint32_t firstItem, uint32_t secondItem, bool flag,
                              bool secondFlag) {
    DeviceRequest transfer; // frees what it owns on every way out
    transfer.flags = kRequestListsReply | kRequestListsRequest | kRequestListsExpected;
    // Both flags give 0x1002, the second alone 0x1000; the same bits go into all three buffers.
    const uint16_t bits =
        static_cast<uint16_t>((flag ? kTransferFlagBit : 0) | (secondFlag ? kTransferSecondFlagBit : 0));
    for (uint32_t i = 0; i < 3; ++i) {
        // The nothrow form gives null instead of throwing, so running out of memory becomes a
        // recorded error and a false answer.
        ByteBuffer* buffer = new (std::nothrow) ByteBuffer;
        if (buffer == nullptr) {
            Fail(kErrorOutOfMemory, kTransferRequestBytes);
            return false;
        }
        buffer->flags |= bits;
        transfer.buffers[i] = buffer;
        // Ownership is marked once the buffer is in its slot, so a failure in a later round frees
        // just the buffers made so far. The shift relies on the three ownership bits being
        // consecutive, starting at kRequestOwnsReply.
        transfer.flags = static_cast<uint16_t>(transfer.flags | (kRequestOwnsReply << i));
    }
    // The base version refuses and records "not supported", so AddTransfer succeeds only for a
    // family that overrides it. No further error is recorded here.
    if (!BuildOperationList(transfer, firstItem, secondItem)) {
        return false;
    }
    if (!lists.Add(transfer)) {
        Fail(kErrorOutOfMemory, kTransferRequestBytes);
        return false;
    }
    return true;
}

bool DeviceModel::BuildExtendedInfoList(BlockListSet&, void* request) {
    // The result words are zeroed before the refusal, so a caller that reads them anyway finds 0
    // and not old contents. The request must reach at least to byte 28; null skips the clearing
    // but is refused the same way.
    if (request != nullptr) {
        auto* bytes = static_cast<uint8_t*>(request);
        StoreField<uint32_t>(bytes, kExtendedResultOffset, 0);
        StoreField<uint32_t>(bytes, kExtendedResultOffset + 4, 0);
    }
    Fail(kErrorNotSupported);
    return false;
}

bool DeviceModel::EncodeExtendedInfo(BlockListSet&, void*, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

bool DeviceModel::FamilyOperation(uint32_t, uint32_t, uint32_t) {
    Fail(kErrorNotSupported);
    return false;
}

uint32_t DeviceModel::FamilyQuery(uint32_t) {
    return 0;
}

bool DeviceModel::OnReply(ByteBuffer&, const SystemTime*) {
    return true;
}

bool DeviceModel::PrepareReply(ByteBuffer&) {
    return true;
}

bool DeviceModel::PrepareRequest(ByteBuffer&) {
    return true;
}

bool DeviceModel::PrepareExpected(ByteBuffer& block) {
    // A virtual call: a family that overrides only PrepareRequest has it applied to expected
    // replies as well, and must override this one too if they need other treatment.
    return PrepareRequest(block);
}

bool DeviceModel::LocateItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    InfoItem descriptor;
    // Only the address and length are taken from the descriptor; its area kind and format codes
    // are not passed on to the block.
    if (!GetItem(descriptor, itemId, selector)) {
        return false;
    }
    BlockHeader where;
    where.address = descriptor.address;
    where.regionLength = descriptor.length;
    // A block that could not grow to hold its region is of no use to the caller.
    return block.SetBlock(where);
}

uint32_t DeviceModel::FormatItems(char* text, BlockList& list, uint32_t itemId, uint32_t selector) {
    for (ByteBuffer& block : list) {
        if (HasItem(block, itemId, selector) != 0) {
            // The first match decides, even if FormatItem answers 0; later blocks are not tried.
            // No capacity is passed along, so text must be large enough for whatever the family
            // writes.
            return FormatItem(text, block, itemId, selector);
        }
    }
    return 0;
}

uint32_t DeviceModel::FormatItem(char*, ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}

uint32_t DeviceModel::HasItem(ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}

uint32_t DeviceModel::ParseItems(BlockList& list, const void* value, uint32_t itemId, uint32_t selector) {
    for (ByteBuffer& block : list) {
        if (HasItem(block, itemId, selector) != 0) {
            // Stores into the first matching block alone, so a second block holding the same item
            // keeps its old value. A 0 can mean no match or StoreItem's own 0.
            return StoreItem(block, value, itemId, selector);
        }
    }
    return 0;
}

uint32_t DeviceModel::StoreItem(ByteBuffer&, const void*, uint32_t, uint32_t) {
    return 0;
}

bool DeviceModel::FillVersionInfo(void* record) {
    // The version-information record needs 18 bytes here; the export that hands a caller's record in asks
    // for 22 itself.
    auto* bytes = static_cast<uint8_t*>(record);
    // Null counts as size 0, so the one check below refuses both a missing and a short record
    // before anything is written.
    const uint32_t size = bytes != nullptr ? LoadField<uint32_t>(bytes, kInfoSizeOffset) : 0;
    if (size < kVersionInfoMinimumSize) {
        Fail(kErrorBadArgument);
        return false;
    }
    StoreField<uint32_t>(bytes, kInfoFamilyOffset, GetFamilyCode());
    StoreField<uint16_t>(bytes, kInfoMajorOffset, versionMajor_);
    StoreField<uint16_t>(bytes, kInfoMinorOffset, versionMinor_);
    // Asks the virtual getter, not the stored letter byte: with the base answer this writes 0 even
    // after SetVersionFromInfo has kept a letter.
    StoreField<uint8_t>(bytes, kInfoLetterOffset, GetRevisionLetter());
    StoreField<uint16_t>(bytes, kInfoPartMajorOffset, part_.VersionMajor());
    StoreField<uint16_t>(bytes, kInfoPartMinorOffset, part_.VersionMinor());
    StoreField<uint8_t>(bytes, kInfoPartLetterOffset, part_.GetRevisionLetter());
    // Both ids or neither: a size of 20 would have room for the model id, yet gets none.
    if (size >= kVersionInfoWithIdsSize) {
        StoreField<uint16_t>(bytes, kInfoModelIdOffset, GetModelId());
        StoreField<uint16_t>(bytes, kInfoPartIdOffset, part_.GetModelId());
    }
    return true;
}

bool DeviceModel::SetVersionFromInfo(const void* record) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (bytes == nullptr || LoadField<uint32_t>(bytes, kInfoSizeOffset) < kVersionInfoMinimumSize) {
        Fail(kErrorBadArgument);
        return false;
    }
    // Runs before any member changes, so a refused record leaves the model as it was. The cast is
    // needed because the check takes a non-const record; the fields are loaded afterwards, so
    // anything the family changes in the record is what gets stored.
    if (!FormatFirmwareVersion(const_cast<void*>(record))) {
        return false;
    }
    SetVersion(LoadField<uint16_t>(bytes, kInfoMajorOffset), LoadField<uint16_t>(bytes, kInfoMinorOffset));
    SetLetterByte(LowerCaseLetter(bytes[kInfoLetterOffset]));
    part_.SetVersion(LoadField<uint16_t>(bytes, kInfoPartMajorOffset),
                     LoadField<uint16_t>(bytes, kInfoPartMinorOffset));
    part_.SetLetterByte(LowerCaseLetter(bytes[kInfoPartLetterOffset]));
    return true;
}

uint32_t LowestFlagIndex(uint32_t flags) {
    const uint8_t low = static_cast<uint8_t>(flags & 0xFFu);
    // For 0x0128 the low byte is 0x28, so the answer is 3. Counting zeros in an empty byte would
    // give 8, outside 0 to 7, hence the special case; callers cannot tell its 7 from that of 0x80.
    return low == 0 ? 7u : static_cast<uint32_t>(std::countr_zero(low));
}

} // namespace kx
