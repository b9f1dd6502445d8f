// The typed rows of the data report view, their list, and the row stream that saves and restores them.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "framework/DateTime.h"
#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/Format.h"
#include "framework/Text.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx::widgets {

// Extended values are the machine's 80-bit format: 10 significant bytes of the long double, the rest padding
// that is never written.
static_assert(std::numeric_limits<long double>::digits == 64, "extended values need the 80-bit long double");
static_assert(sizeof(long double) >= 10);
static_assert(std::endian::native == std::endian::little, "values are kept as the machine stores them");

namespace {

constexpr int32_t extendedSize = 10;

// The first 4 bytes of the row stream: "KRVD".
constexpr uint32_t rowStreamSignature = 0x4456524B;

// Rows without any field take no bytes in the stream, so the bytes left cannot bound their count: this does.
constexpr int64_t maxRowsWithoutFields = 1 << 16;

[[noreturn]] void RaiseTypeMismatch() {
    throw fw::Exception("Type mismatch");
}

[[noreturn]] void RaiseUnsupportedType() {
    throw fw::Exception("Unsupported datatype");
}

// The number of bytes a value of the type takes; 0 for text, whose size varies.
int32_t EncodingSize(TZivDRDataType type) {
    switch (type) {
    case TZivDRDataType::dtString:
        return 0;
    case TZivDRDataType::dtFloat:
        return extendedSize;
    case TZivDRDataType::dtInteger:
    case TZivDRDataType::dtDWord:
        return 4;
    case TZivDRDataType::dtDateTime:
        return 8;
    case TZivDRDataType::dtBoolean:
        return 1;
    }
    RaiseUnsupportedType();
}

// True when Bytes (Size of them) can be the stored value of a field of the type: no value at all, text that
// ends in its zero byte, or exactly the encoding's size.
bool FitsType(TZivDRDataType type, const uint8_t* bytes, int32_t size) {
    if (size == 0) {
        return true;
    }
    if (type == TZivDRDataType::dtString) {
        return bytes[size - 1] == 0;
    }
    return size == EncodingSize(type);
}

long double LoadExtended(const uint8_t* bytes) {
    long double value = 0.0L;
    std::memcpy(&value, bytes, extendedSize);
    return value;
}

void StoreExtended(uint8_t* bytes, long double value) {
    std::memcpy(bytes, &value, extendedSize);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string UpperCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        c = fw::UpperCaseOf(c);
    }
    return result;
}

// A text for SetAsString of an integer field: no number is 0; a number is taken to the nearest integer, a
// half to the even neighbour. A number outside [Low, High] is refused rather than cut to fit.
int64_t WholeNumberOf(const std::string& text, int64_t low, int64_t high) {
    long double value = 0.0L;
    if (!fw::TryStrToFloat(text, value)) {
        return 0;
    }
    if (!std::isfinite(value) || value < static_cast<long double>(low) - 0.5L ||
        value > static_cast<long double>(high) + 0.5L) {
        throw fw::EConvertError("'" + text + "' is out of range for this field");
    }
    const int64_t rounded = fw::RoundHalfEven(value);
    if (rounded < low || rounded > high) {
        throw fw::EConvertError("'" + text + "' is out of range for this field");
    }
    return rounded;
}

// Reads the 4-byte little-endian number at the stream's position.
int32_t ReadInt32(fw::TStream& stream) {
    uint8_t bytes[4];
    stream.ReadBuffer(bytes, sizeof bytes);
    return static_cast<int32_t>(platform::LoadLE32(bytes));
}

void WriteInt32(fw::TStream& stream, int32_t value) {
    uint8_t bytes[4];
    platform::StoreLE32(bytes, static_cast<uint32_t>(value));
    stream.WriteBuffer(bytes, sizeof bytes);
}

int64_t BytesLeft(fw::TStream& stream) {
    return std::max<int64_t>(0, stream.Size() - stream.Position());
}

[[noreturn]] void RaiseBadData(const std::string& what) {
    throw fw::EReadError("Report view data is damaged: " + what);
}

// One row read from the stream but not yet in the view: the size of each field and the values back to back.
struct ParsedRow {
    std::vector<int32_t> sizes;
    std::vector<uint8_t> block;
};

// Reads one row for fields of the given types. Every size is checked against the bytes left before anything
// is allocated for it, and against the field's type.
ParsedRow ReadRow(fw::TStream& stream, const std::vector<TZivDRDataType>& types) {
    ParsedRow row;
    row.sizes.reserve(types.size());
    for (size_t field = 0; field < types.size(); ++field) {
        if (BytesLeft(stream) < 4) {
            RaiseBadData("the data ends inside a row");
        }
        const int32_t size = ReadInt32(stream);
        if (size < 0 || size > BytesLeft(stream)) {
            RaiseBadData("a value of " + std::to_string(size) + " bytes does not fit in the data");
        }
        const size_t start = row.block.size();
        row.block.resize(start + static_cast<size_t>(size));
        if (size > 0) {
            stream.ReadBuffer(row.block.data() + start, static_cast<size_t>(size));
        }
        if (!FitsType(types[field], row.block.data() + start, size)) {
            RaiseBadData("a value of " + std::to_string(size) + " bytes does not fit the type of field " +
                         std::to_string(field));
        }
        row.sizes.push_back(size);
    }
    return row;
}

std::vector<TZivDRDataType> FieldTypesOf(const TZivDataReportView* owner) {
    std::vector<TZivDRDataType> types;
    if (!owner) {
        return types;
    }
    const int count = owner->FieldCount();
    types.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        types.push_back(owner->GetField(i)->DataType());
    }
    return types;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TZivDataRvItem

TZivDataRvItem::TZivDataRvItem(TZivDataReportView* owner, TZivDataRvItems* list, bool temporary)
    : owner_(owner), list_(list), temporary_(temporary) {
    // The list takes the row first, so that a refusal by the index leaves no row behind in either.
    if (list_) {
        list_->items_.push_back(this);
    }
    if (!temporary_ && owner_) {
        try {
            owner_->AddDataPrim(this);
        } catch (...) {
            // The index may have taken the row before a hook refused (a filter without its event): the row
            // leaves it again while it still exists, and the list, before the exception goes on.
            try {
                owner_->RemoveDataPrim(this);
            } catch (...) {
                // Not taken, or taken out with the same refusal: either way the row is out.
            }
            if (list_) {
                list_->items_.pop_back();
            }
            throw;
        }
    }
}

TZivDataRvItem::~TZivDataRvItem() {
    // While its list clears, the list forgets every row at once and empties the index afterwards.
    if (list_ && list_->clearing_) {
        return;
    }
    if (!temporary_ && owner_) {
        try {
            owner_->RemoveDataPrim(this);
        } catch (...) {
            // A destructor cannot refuse; the row goes whatever the index answers.
        }
    }
    ClearData();
    if (list_) {
        auto& items = list_->items_;
        const auto found = std::find(items.rbegin(), items.rend(), this);
        if (found != items.rend()) {
            items.erase(std::next(found).base());
        }
    }
}

int32_t TZivDataRvItem::FieldCount() const {
    return owner_ ? owner_->FieldCount() : 0;
}

void TZivDataRvItem::CheckIndex(int32_t index) const {
    if (index < 0 || index >= FieldCount()) {
        throw fw::Exception("Field index out of range");
    }
}

TZivDRDataType TZivDataRvItem::FieldType(int32_t index) const {
    CheckIndex(index);
    return owner_->GetField(index)->DataType();
}

const uint8_t* TZivDataRvItem::ValueBytes(int32_t index, int32_t size) const {
    if (static_cast<size_t>(index) >= sizes_.size() || sizes_[static_cast<size_t>(index)] != size) {
        return nullptr;
    }
    return data_.get() + offsets_[static_cast<size_t>(index)];
}

long double TZivDataRvItem::ReadFloat(int32_t index) const {
    const uint8_t* bytes = ValueBytes(index, extendedSize);
    return bytes ? LoadExtended(bytes) : 0.0L;
}

int32_t TZivDataRvItem::ReadInteger(int32_t index) const {
    const uint8_t* bytes = ValueBytes(index, 4);
    return bytes ? static_cast<int32_t>(platform::LoadLE32(bytes)) : 0;
}

uint32_t TZivDataRvItem::ReadDWord(int32_t index) const {
    const uint8_t* bytes = ValueBytes(index, 4);
    return bytes ? platform::LoadLE32(bytes) : 0;
}

fw::TDateTime TZivDataRvItem::ReadDateTime(int32_t index) const {
    const uint8_t* bytes = ValueBytes(index, 8);
    return bytes ? std::bit_cast<double>(platform::LoadLE64(bytes)) : 0.0;
}

bool TZivDataRvItem::ReadBoolean(int32_t index) const {
    const uint8_t* bytes = ValueBytes(index, 1);
    return bytes && bytes[0] != 0;
}

const char* TZivDataRvItem::ReadPChar(int32_t index) const {
    if (static_cast<size_t>(index) >= sizes_.size()) {
        return "";
    }
    const int32_t size = sizes_[static_cast<size_t>(index)];
    const uint8_t* bytes = data_.get() + offsets_[static_cast<size_t>(index)];
    // The zero byte at the end is checked so that the text can never run past its value.
    if (size < 2 || bytes[size - 1] != 0) {
        return "";
    }
    return reinterpret_cast<const char*>(bytes);
}

std::string TZivDataRvItem::ReadString(int32_t index) const {
    if (static_cast<size_t>(index) >= sizes_.size()) {
        return {};
    }
    const int32_t size = sizes_[static_cast<size_t>(index)];
    if (size < 2) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(data_.get() + offsets_[static_cast<size_t>(index)]),
                       static_cast<size_t>(size - 1));
}

void TZivDataRvItem::CheckType(int32_t index, TZivDRDataType type) const {
    if (FieldType(index) != type) {
        RaiseTypeMismatch();
    }
}

void TZivDataRvItem::Changed() {
    if (!temporary_ && owner_) {
        owner_->ChangeDataPrim(this);
    }
}

void TZivDataRvItem::ClearData() {
    data_.reset();
    dataSize_ = 0;
    dataCapacity_ = 0;
    sizes_.clear();
    offsets_.clear();
}

void TZivDataRvItem::ValidateData() {
    const size_t count = static_cast<size_t>(FieldCount());
    if (sizes_.size() == count && offsets_.size() == count) {
        return;
    }
    ClearData();
    sizes_.assign(count, 0);
    offsets_.assign(count, 0);
}

int32_t TZivDataRvItem::GetFieldSize(int32_t index) const {
    CheckIndex(index);
    if (static_cast<size_t>(index) >= sizes_.size()) {
        return 0;
    }
    return sizes_[static_cast<size_t>(index)];
}

void TZivDataRvItem::SetFieldSize(int32_t index, int32_t newSize) {
    if (newSize < 0) {
        throw fw::Exception("Field size out of range");
    }
    if (GetFieldSize(index) == newSize) {
        return;
    }
    ValidateData();
    const size_t field = static_cast<size_t>(index);
    const int64_t blockSize = static_cast<int64_t>(dataSize_) - sizes_[field] + newSize;
    if (blockSize > std::numeric_limits<int32_t>::max()) {
        throw fw::Exception("Field size out of range");
    }
    // The values before the field keep their place, those after it move by the change in size; the resized
    // field starts zeroed, so that it never shows what the allocator left there. The block grows in steps of
    // 32 bytes, so that setting a new row's values one after the other allocates a few times, not per value.
    const int32_t start = offsets_[field];
    const int32_t oldSize = sizes_[field];
    const size_t tail = static_cast<size_t>(dataSize_ - start - oldSize);
    if (data_ == nullptr || blockSize > dataCapacity_) {
        const int64_t capacity = std::min<int64_t>((blockSize + 31) / 32 * 32, std::numeric_limits<int32_t>::max());
        auto block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
        if (start > 0) {
            std::memcpy(block.get(), data_.get(), static_cast<size_t>(start));
        }
        if (tail > 0) {
            std::memcpy(block.get() + start + newSize, data_.get() + start + oldSize, tail);
        }
        data_ = std::move(block);
        dataCapacity_ = static_cast<int32_t>(capacity);
    } else if (tail > 0) {
        std::memmove(data_.get() + start + newSize, data_.get() + start + oldSize, tail);
    }
    if (newSize > 0) {
        std::memset(data_.get() + start, 0, static_cast<size_t>(newSize));
    }
    dataSize_ = static_cast<int32_t>(blockSize);
    sizes_[field] = newSize;
    for (size_t i = field + 1; i < offsets_.size(); ++i) {
        offsets_[i] += newSize - oldSize;
    }
}

uint8_t* TZivDataRvItem::PrepareValue(int32_t index, TZivDRDataType type, int32_t size) {
    CheckType(index, type);
    // A row whose arrays no longer fit the field count (a field was added since) drops all its values on the
    // first write, whichever field it is to.
    ValidateData();
    SetFieldSize(index, size);
    return data_.get() + offsets_[static_cast<size_t>(index)];
}

std::string TZivDataRvItem::GetAsString(int32_t index) const {
    const TZivDRDataType type = FieldType(index);
    const TZivDataRvField* field = owner_->GetField(index);
    switch (type) {
    case TZivDRDataType::dtString:
        return ReadString(index);
    case TZivDRDataType::dtFloat: {
        const long double value = ReadFloat(index);
        if (field->FormatByEvent() && owner_->OnFormatFloat) {
            std::string result;
            owner_->OnFormatFloat(owner_, index, static_cast<double>(value), result);
            return result;
        }
        return fw::FormatFloat(field->Format(), value);
    }
    case TZivDRDataType::dtInteger: {
        const int32_t value = ReadInteger(index);
        if (!Trimmed(field->Format()).empty()) {
            return fw::Format(field->Format(), {value});
        }
        return std::to_string(value);
    }
    case TZivDRDataType::dtDateTime: {
        const fw::TDateTime value = ReadDateTime(index);
        // NaN is no date either: only values from 1.0 on are shown.
        if (!(value >= 1.0)) {
            return {};
        }
        return fw::FormatDateTime(field->Format(), value);
    }
    case TZivDRDataType::dtBoolean:
        return ReadBoolean(index) ? "TRUE" : "FALSE";
    case TZivDRDataType::dtDWord: {
        const uint32_t value = ReadDWord(index);
        if (!field->Format().empty()) {
            return fw::Format(field->Format(), {value});
        }
        return std::to_string(value);
    }
    }
    RaiseUnsupportedType();
}

void TZivDataRvItem::SetAsString(int32_t index, const std::string& value) {
    switch (FieldType(index)) {
    case TZivDRDataType::dtString: {
        // The same text already stored: compared in place, without copying it out.
        if (const int32_t size = GetFieldSize(index); size > 0) {
            const size_t length = static_cast<size_t>(size - 1);
            if (length == value.size() &&
                (length == 0 ||
                 std::memcmp(data_.get() + offsets_[static_cast<size_t>(index)], value.data(), length) == 0)) {
                return;
            }
        }
        if (value.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            throw fw::Exception("Field size out of range");
        }
        uint8_t* bytes = PrepareValue(index, TZivDRDataType::dtString, static_cast<int32_t>(value.size() + 1));
        std::memcpy(bytes, value.data(), value.size());
        bytes[value.size()] = 0;
        Changed();
        return;
    }
    case TZivDRDataType::dtFloat: {
        long double number = 0.0L;
        if (!fw::TryStrToFloat(value, number)) {
            number = 0.0L;
        }
        SetAsFloat(index, number);
        return;
    }
    case TZivDRDataType::dtInteger:
        SetAsInteger(index, static_cast<int32_t>(WholeNumberOf(value, std::numeric_limits<int32_t>::min(),
                                                               std::numeric_limits<int32_t>::max())));
        return;
    case TZivDRDataType::dtDateTime:
        SetAsDateTime(index, fw::StrToDateTime(value));
        return;
    case TZivDRDataType::dtBoolean:
        SetAsBoolean(index, UpperCase(value) == "TRUE");
        return;
    case TZivDRDataType::dtDWord:
        // Read as for an integer field and stored as unsigned: a negative number keeps its 32 bits (-1 is
        // 4294967295); the unsigned numbers beyond the integer range are taken as they are.
        SetAsDWord(index, static_cast<uint32_t>(WholeNumberOf(value, std::numeric_limits<int32_t>::min(),
                                                              std::numeric_limits<uint32_t>::max())));
        return;
    }
    RaiseUnsupportedType();
}

long double TZivDataRvItem::GetAsFloat(int32_t index) const {
    switch (FieldType(index)) {
    case TZivDRDataType::dtFloat:
        return ReadFloat(index);
    case TZivDRDataType::dtInteger:
        return static_cast<long double>(ReadInteger(index));
    case TZivDRDataType::dtDWord:
        return static_cast<long double>(ReadDWord(index));
    default:
        RaiseTypeMismatch();
    }
}

void TZivDataRvItem::SetAsFloat(int32_t index, long double value) {
    if (GetAsFloat(index) == value) {
        return;
    }
    StoreExtended(PrepareValue(index, TZivDRDataType::dtFloat, extendedSize), value);
    Changed();
}

int32_t TZivDataRvItem::GetAsInteger(int32_t index) const {
    CheckType(index, TZivDRDataType::dtInteger);
    return ReadInteger(index);
}

void TZivDataRvItem::SetAsInteger(int32_t index, int32_t value) {
    if (GetAsInteger(index) == value) {
        return;
    }
    platform::StoreLE32(PrepareValue(index, TZivDRDataType::dtInteger, 4), static_cast<uint32_t>(value));
    Changed();
}

fw::TDateTime TZivDataRvItem::GetAsDateTime(int32_t index) const {
    CheckType(index, TZivDRDataType::dtDateTime);
    return ReadDateTime(index);
}

void TZivDataRvItem::SetAsDateTime(int32_t index, fw::TDateTime value) {
    if (GetAsDateTime(index) == value) {
        return;
    }
    platform::StoreLE64(PrepareValue(index, TZivDRDataType::dtDateTime, 8), std::bit_cast<uint64_t>(value));
    Changed();
}

bool TZivDataRvItem::GetAsBoolean(int32_t index) const {
    CheckType(index, TZivDRDataType::dtBoolean);
    return ReadBoolean(index);
}

void TZivDataRvItem::SetAsBoolean(int32_t index, bool value) {
    if (GetAsBoolean(index) == value) {
        return;
    }
    PrepareValue(index, TZivDRDataType::dtBoolean, 1)[0] = value ? 1 : 0;
    Changed();
}

uint32_t TZivDataRvItem::GetAsDWord(int32_t index) const {
    CheckType(index, TZivDRDataType::dtDWord);
    return ReadDWord(index);
}

void TZivDataRvItem::SetAsDWord(int32_t index, uint32_t value) {
    if (GetAsDWord(index) == value) {
        return;
    }
    platform::StoreLE32(PrepareValue(index, TZivDRDataType::dtDWord, 4), value);
    Changed();
}

const char* TZivDataRvItem::GetAsPChar(int32_t index) const {
    CheckType(index, TZivDRDataType::dtString);
    return ReadPChar(index);
}

// A row without a line (filtered out, in a collapsed group, or temporary) is not selected and cannot be.
bool TZivDataRvItem::GetSelected() const {
    const int32_t line = owner_->GetOffsetOfData(const_cast<TZivDataRvItem*>(this));
    return line >= 0 && owner_->GetSelected(line);
}

void TZivDataRvItem::SetSelected(bool value) {
    const int32_t line = owner_->GetOffsetOfData(this);
    if (line < 0) {
        throw EItemNotInIndex(30387, {static_cast<const void*>(this)});
    }
    owner_->SetSelected(line, value);
}

void TZivDataRvItem::InstallRow(std::vector<int32_t> sizes, const std::vector<uint8_t>& block) {
    ClearData();
    std::vector<int32_t> offsets(sizes.size(), 0);
    int32_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        offsets[i] = offset;
        offset += sizes[i];
    }
    if (!block.empty()) {
        data_ = std::make_unique<uint8_t[]>(block.size());
        std::memcpy(data_.get(), block.data(), block.size());
    }
    dataSize_ = static_cast<int32_t>(block.size());
    dataCapacity_ = dataSize_;
    sizes_ = std::move(sizes);
    offsets_ = std::move(offsets);
}

void TZivDataRvItem::ReadFromStream(fw::TStream& stream) {
    ParsedRow row = ReadRow(stream, FieldTypesOf(owner_));
    InstallRow(std::move(row.sizes), row.block);
}

void TZivDataRvItem::WriteToStream(fw::TStream& stream) const {
    const int32_t count = FieldCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t size = static_cast<size_t>(i) < sizes_.size() ? sizes_[static_cast<size_t>(i)] : 0;
        const uint8_t* bytes = size > 0 ? data_.get() + offsets_[static_cast<size_t>(i)] : nullptr;
        // A value left from before the fields changed that no longer fits its field's type is written as no
        // value, so that whatever is saved can be read back.
        if (size > 0 && !FitsType(owner_->GetField(i)->DataType(), bytes, size)) {
            size = 0;
        }
        WriteInt32(stream, size);
        if (size > 0) {
            stream.WriteBuffer(bytes, static_cast<size_t>(size));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// TZivDataRvItems

TZivDataRvItems::TZivDataRvItems(TZivDataReportView* owner) : owner_(owner) {}

TZivDataRvItems::~TZivDataRvItems() {
    FreeRowsSilently();
}

void TZivDataRvItems::FreeRowsSilently() {
    clearing_ = true;
    while (!items_.empty()) {
        TZivDataRvItem* last = items_.back();
        items_.pop_back();
        delete last;
    }
    clearing_ = false;
}

TZivDataRvItem* TZivDataRvItems::Add() {
    return new TZivDataRvItem(owner_, this, false);
}

void TZivDataRvItems::Clear() {
    FreeRowsSilently();
    if (owner_) {
        owner_->ClearIndex();
    }
}

TZivDataRvItem* TZivDataRvItems::GetItem(int32_t index) const {
    if (index < 0 || index >= GetCount()) {
        throw fw::EListError(fw::Format("List index out of bounds (%d)", {index}));
    }
    return items_[static_cast<size_t>(index)];
}

void TZivDataRvItems::SaveToStream(fw::TStream& stream) const {
    WriteInt32(stream, static_cast<int32_t>(rowStreamSignature));
    const int64_t lengthPosition = stream.Position();
    // The first copy of the count holds the place of the block length until the rows are written.
    WriteInt32(stream, GetCount());
    WriteInt32(stream, GetCount());
    for (const TZivDataRvItem* item : items_) {
        item->WriteToStream(stream);
    }
    const int64_t end = stream.Position();
    if (end - lengthPosition > INT32_MAX) {
        throw fw::EWriteError("The report view's rows are too large for one row stream");
    }
    stream.SetPosition(lengthPosition);
    WriteInt32(stream, static_cast<int32_t>(end - lengthPosition));
    // The stream is left after the block, so that whatever its caller writes next follows the rows instead
    // of overwriting the row count.
    stream.SetPosition(end);
}

void TZivDataRvItems::LoadFromStream(fw::TStream& stream) {
    if (owner_ && owner_->Loading()) {
        KeepForLoaded(stream);
        return;
    }
    uint8_t signature[4];
    stream.ReadBuffer(signature, sizeof signature);
    if (platform::LoadLE32(signature) != rowStreamSignature) {
        throw fw::Exception("Bad stream signature in report view data");
    }
    ReadInt32(stream); // the block length: the rows themselves say where they end
    const int32_t count = ReadInt32(stream);
    const std::vector<TZivDRDataType> types = FieldTypesOf(owner_);
    // Each row takes at least one 4-byte size per field: a count the bytes left cannot hold is refused
    // before anything is allocated for it.
    const int64_t minRowBytes = 4 * static_cast<int64_t>(types.size());
    if (count < 0 || (minRowBytes > 0 && count > BytesLeft(stream) / minRowBytes) ||
        (minRowBytes == 0 && count > maxRowsWithoutFields)) {
        RaiseBadData("a count of " + std::to_string(count) + " rows does not fit in the data");
    }
    // Every row is read and checked before the first joins the view, so that bad data adds nothing.
    std::vector<ParsedRow> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        rows.push_back(ReadRow(stream, types));
    }
    if (rows.empty()) {
        return;
    }
    std::vector<TZivDataRvItem*> added;
    added.reserve(rows.size());
    // One update of the control for all rows: one busy signal, one index update and one repaint.
    owner_->BeginUpdate();
    try {
        for (ParsedRow& row : rows) {
            TZivDataRvItem* item = Add();
            added.push_back(item);
            item->InstallRow(std::move(row.sizes), row.block);
        }
    } catch (...) {
        // Rows added and removed within one update never reach an index.
        for (auto it = added.rbegin(); it != added.rend(); ++it) {
            delete *it;
        }
        owner_->EndUpdate();
        throw;
    }
    owner_->EndUpdate();
}

void TZivDataRvItems::KeepForLoaded(fw::TStream& stream) {
    // The fields may not exist yet while the form loads: the block is kept as it is and parsed by Loaded.
    const int64_t start = stream.Position();
    if (BytesLeft(stream) < 8) {
        RaiseBadData("the data ends inside its header");
    }
    ReadInt32(stream);
    const int32_t length = ReadInt32(stream);
    // The length counts itself (read already), the row count and the rows: at least 8, and the 4 bytes of the
    // length field less than that must still be in the stream.
    if (length < 8 || length - 4 > BytesLeft(stream)) {
        RaiseBadData("a block of " + std::to_string(length) + " bytes does not fit in the data");
    }
    stream.SetPosition(start);
    auto kept = std::make_unique<fw::TMemoryStream>();
    kept->CopyFrom(stream, 4 + static_cast<int64_t>(length));
    kept->SetPosition(0);
    pending_ = std::move(kept);
}

void TZivDataRvItems::LoadPending() {
    if (!pending_) {
        return;
    }
    const std::unique_ptr<fw::TMemoryStream> kept = std::move(pending_);
    kept->SetPosition(0);
    LoadFromStream(*kept);
}

void TZivDataRvItems::Assign(const fw::Persistent& source) {
    const auto* other = dynamic_cast<const TZivDataRvItems*>(&source);
    if (!other) {
        fw::Persistent::Assign(source);
        return;
    }
    // The source is written out before this list clears, so that assigning a list to itself keeps its rows.
    fw::TMemoryStream stream;
    other->SaveToStream(stream);
    Clear();
    stream.SetPosition(0);
    LoadFromStream(stream);
}

} // namespace kx::widgets
