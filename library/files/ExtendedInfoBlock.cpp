/*
 * Translates blocks of records between the caller's 64-bit layout, with real pointers to texts,
 * and the file's 32-bit layout, with offsets in their place. Each translation first takes the
 * source apart into a neutral form, plain bytes plus texts, and then builds the target from it, so
 * the two layouts never meet directly. One table of piece positions drives both directions. A
 * block keeps the 64-bit form in its own buffer, so copying it must rebase the pointers, and
 * assignments build the new bytes aside before replacing the old ones. Groups without a known
 * record layout pass through as bytes.
 */
#include "files/ExtendedInfoBlock.h"

#include "core/base/ErrorCodes.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <optional>
#include <string>

namespace kx {

namespace {

constexpr uint32_t kThermometer = 7;
constexpr uint32_t kDatabasePart = 1;
constexpr uint32_t kUsersPart = 4;

// The database head: 16 bytes in a file, KxDatabaseHeader in memory. Its first-record place is the last
// word in both.
constexpr uint32_t kHead32 = 16;
constexpr uint32_t kHead64 = sizeof(KxDatabaseHeader);
constexpr uint32_t kHeadFirst32 = 12;
constexpr uint32_t kHeadFirst64 = offsetof(KxDatabaseHeader, firstRecord);
// The orientation flags (process/location first, manual ordering) that a template can always carry.
constexpr uint32_t kTemplateSupportedFlags = 3;

// The 64-bit positions in ShapeOf are written as plain numbers. These checks stop the build if the
// public header's structures no longer match them, since a shifted field would otherwise be copied
// from the wrong place.
static_assert(kHead64 == 24 && kHeadFirst64 == 16);
static_assert(sizeof(KxDatabaseRecord) == 40 && offsetof(KxDatabaseRecord, processName) == 8 &&
              offsetof(KxDatabaseRecord, productName) == 16 && offsetof(KxDatabaseRecord, lowerLimit) == 24);
static_assert(sizeof(KxDatabaseRecordEx) == 48 && offsetof(KxDatabaseRecordEx, correctiveActions) == 40);
static_assert(sizeof(KxUserRecord) == 32 && offsetof(KxUserRecord, password) == 8 &&
              offsetof(KxUserRecord, pin) == 16 && offsetof(KxUserRecord, name) == 24);

enum class Group { Raw, Records, Refused };
enum class PieceKind { Plain, Text, TextList };

// A part of an entry: plain bytes, copied as they are, or a text's place (4 bytes in a file, a pointer in
// memory). A text list is texts one after another, ended by an empty one.
struct Piece {
    // Also the piece's place in Entry::fixed, which uses the file's layout even for entries that
    // came from memory.
    uint32_t at32;
    uint32_t at64;
    uint32_t size; // plain bytes only
    PieceKind kind;
};

struct Shape {
    // Raw is the default, so a kind and part that ShapeOf does not recognise is kept as bytes
    // rather than refused.
    Group group = Group::Raw;
    bool head = false;
    uint32_t size32 = 0;
    uint32_t size64 = 0;
    std::vector<Piece> pieces;

    uint32_t Head32() const { return head ? kHead32 : 0; }
    uint32_t Head64() const { return head ? kHead64 : 0; }
    uint32_t TextCount() const {
        uint32_t n = 0;
        for (const Piece& piece : pieces) {
            n += piece.kind != PieceKind::Plain ? 1 : 0;
        }
        return n;
    }
};

// The order of the text pieces matters: the n-th piece that is not plain belongs to the n-th
// element of Entry::texts, in every encoder and decoder.
Shape ShapeOf(uint32_t kind, uint32_t part, uint32_t layout) {
    Shape shape;
    if (kind == kThermometer && part == kDatabasePart) {
        if (layout < 1 || layout > 3) {
            shape.group = Group::Refused;
            return shape;
        }
        shape.group = Group::Records;
        shape.head = layout != 1;
        shape.size32 = layout == 3 ? 36 : 32;
        shape.size64 = layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
        shape.pieces = {{0, 0, 8, PieceKind::Plain},
                        {8, 8, 0, PieceKind::Text},
                        {12, 16, 0, PieceKind::Text},
                        {16, 24, 16, PieceKind::Plain}};
        // The list has to stay the last piece and lie behind the 32 bytes that all three layouts
        // share. Answer converts between layouts by cutting or extending the end of an entry,
        // which works only while the extra field is at that end.
        if (layout == 3) {
            shape.pieces.push_back({32, 40, 0, PieceKind::TextList});
        }
    } else if (kind == kThermometer && part == kUsersPart) {
        if (layout != 1) {
            shape.group = Group::Refused;
            return shape;
        }
        shape.group = Group::Records;
        shape.size32 = 16;
        shape.size64 = sizeof(KxUserRecord);
        shape.pieces = {{0, 0, 4, PieceKind::Plain},
                        {4, 8, 0, PieceKind::Text},
                        {8, 16, 0, PieceKind::Text},
                        {12, 24, 0, PieceKind::Text}};
    } else if ((kind == 5 || kind == 9 || kind == 11) && part == 1) {
        // Every layout number but 0 is accepted here and gets the same shape.
        if (layout == 0) {
            shape.group = Group::Refused;
            return shape;
        }
        shape.group = Group::Records;
        shape.size32 = 28;
        shape.size64 = 32;
        shape.pieces = {{0, 0, 24, PieceKind::Plain}, {24, 24, 0, PieceKind::Text}};
    }
    return shape;
}

// A block taken apart: the head's words and each entry's plain bytes (in the file's layout, text places
// zero) with its texts. A text list keeps each text followed by its zero byte, without the closing empty
// text; a single text has no zero byte. Either way its packed size is its length plus one.
struct Entry {
    std::vector<uint8_t> fixed;
    std::vector<std::optional<std::string>> texts;
};

struct Decoded {
    uint32_t flags = 0;
    uint32_t supported = 0;
    std::vector<Entry> entries;
};

// For one database record in layout 2 with the text "Oven" and no product text, the file form
// takes 16 + 32 + 5 = 53 bytes and the memory form 24 + 40 + 5 = 69.
uint64_t PackedSize(const Shape& shape, const Decoded& decoded, bool wide) {
    uint64_t total = wide ? shape.Head64() : shape.Head32();
    for (const Entry& entry : decoded.entries) {
        total += wide ? shape.size64 : shape.size32;
        for (const auto& text : entry.texts) {
            // A missing text takes no room, while an empty one still takes a byte for its
            // terminator. That keeps a null pointer and a pointer to "" distinct through both
            // layouts.
            total += text ? text->size() + 1 : 0;
        }
    }
    return total;
}

// Pointers go through memcpy because the block is a plain byte buffer, and the target address need
// not be aligned for a pointer.
void PutPointer(uint8_t* at, const uint8_t* pointer) {
    std::memcpy(at, &pointer, sizeof pointer);
}

const uint8_t* GetPointer(const uint8_t* at) {
    const uint8_t* pointer = nullptr;
    std::memcpy(&pointer, at, sizeof pointer);
    return pointer;
}

// The caller's layout; its pointers made for the block's bytes lying at `base` (null: at out's own data).
bool Encode64(const Shape& shape, const Decoded& decoded, const uint8_t* base, std::vector<uint8_t>& out) {
    const uint64_t total = PackedSize(shape, decoded, true);
    // Sizes and file offsets are 32-bit values, so a larger block is refused before anything is
    // allocated.
    if (total > UINT32_MAX) {
        return false;
    }
    // The zero fill does real work: it leaves null in the place of a missing text, and it supplies
    // the terminator of a single text and the empty text that closes a list, neither of which is
    // copied below.
    out.assign(total, 0);
    if (base == nullptr) {
        base = out.data();
    }
    uint8_t* bytes = out.data();
    if (shape.head) {
        const uint32_t words[3] = {kHead64, decoded.flags, decoded.supported};
        std::memcpy(bytes, words, sizeof words);
        PutPointer(bytes + kHeadFirst64, base + kHead64);
    }
    uint64_t textAt = shape.Head64() + uint64_t{shape.size64} * decoded.entries.size();
    for (size_t i = 0; i < decoded.entries.size(); ++i) {
        const Entry& entry = decoded.entries[i];
        const uint64_t entryAt = shape.Head64() + uint64_t{shape.size64} * i;
        size_t t = 0;
        for (const Piece& piece : shape.pieces) {
            if (piece.kind == PieceKind::Plain) {
                std::memcpy(bytes + entryAt + piece.at64, entry.fixed.data() + piece.at32, piece.size);
                continue;
            }
            // The index advances for a missing text too; otherwise the next piece would take the
            // wrong text.
            const auto& text = entry.texts[t++];
            if (text) {
                std::memcpy(bytes + textAt, text->data(), text->size());
                PutPointer(bytes + entryAt + piece.at64, base + textAt);
                // The extra byte steps over the zero left by the fill. A list holding "A" and "B"
                // is 4 bytes long, so the next text starts 5 bytes further on.
                textAt += text->size() + 1;
            }
        }
    }
    return true;
}

// No size check is needed here: the entries come from a block that Encode64 already held to 32
// bits, and each head and record is smaller in the file's layout.
std::vector<uint8_t> Encode32(const Shape& shape, const Decoded& decoded) {
    std::vector<uint8_t> out(PackedSize(shape, decoded, false));
    uint8_t* bytes = out.data();
    if (shape.head) {
        platform::StoreLE32(bytes, kHead32);
        platform::StoreLE32(bytes + 4, decoded.flags);
        platform::StoreLE32(bytes + 8, decoded.supported);
        platform::StoreLE32(bytes + kHeadFirst32, kHead32);
    }
    uint32_t textAt = shape.Head32() + shape.size32 * static_cast<uint32_t>(decoded.entries.size());
    for (size_t i = 0; i < decoded.entries.size(); ++i) {
        const Entry& entry = decoded.entries[i];
        uint8_t* at = bytes + shape.Head32() + size_t{shape.size32} * i;
        // The plain bytes already lie in the file's layout with zeros in the text places, so the
        // entry is copied in one go and a missing text keeps offset 0.
        std::memcpy(at, entry.fixed.data(), shape.size32);
        size_t t = 0;
        for (const Piece& piece : shape.pieces) {
            if (piece.kind == PieceKind::Plain) {
                continue;
            }
            const auto& text = entry.texts[t++];
            if (text) {
                std::memcpy(bytes + textAt, text->data(), text->size());
                platform::StoreLE32(at + piece.at32, textAt);
                textAt += static_cast<uint32_t>(text->size() + 1);
            }
        }
    }
    return out;
}

// A text or text list at `text`. When the text lies in the buffer it must end there; a text elsewhere is
// the caller's own, zero-terminated. False for a text that runs past the buffer's end.
bool ReadText(const char* text, bool list, const uint8_t* buffer, uint64_t size, std::optional<std::string>& out) {
    out.reset();
    if (text == nullptr) {
        return true;
    }
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto begin = reinterpret_cast<uintptr_t>(buffer);
    // Addresses are compared as integers, because ordering pointers into unrelated memory has no
    // defined result. The lower bound is tested first, so the subtraction cannot wrap.
    const bool bounded = buffer != nullptr && at >= begin && at - begin < size;
    size_t left = bounded ? static_cast<size_t>(size - (at - begin)) : SIZE_MAX;
    std::string value;
    for (;;) {
        const size_t n = bounded ? strnlen(text, left) : std::strlen(text);
        // Reaching the limit means no terminator was found. This must come before the test for an
        // empty text: with 0 bytes left the length is 0 as well, and an unclosed list would pass
        // as complete.
        if (n == left) {
            return false;
        }
        if (!list) {
            value.assign(text, n);
            break;
        }
        if (n == 0) {
            break;
        }
        // Each text is kept with its zero byte. With 6 bytes left holding "A", "BC" and the
        // closing empty text, the lengths are 1, 2 and 0, and the value ends up 5 bytes long.
        value.append(text, n + 1);
        text += n + 1;
        left -= n + 1;
    }
    out = std::move(value);
    return true;
}

// Entries in the caller's layout: `count` of them in the buffer, behind the head when the layout has one
// (where the head's first-record pointer says, when it names a place inside the buffer).
uint32_t Decode64(const Shape& shape, const uint8_t* buffer, uint64_t size, uint32_t count, Decoded& out) {
    const uint64_t needed = shape.Head64() + uint64_t{shape.size64} * count;
    // A group without a head and without entries needs no buffer at all, so null is accepted here.
    if (needed == 0) {
        return 0;
    }
    if (buffer == nullptr || needed > size) {
        return kErrorBadArgument;
    }
    const uint8_t* first = buffer + shape.Head64();
    if (shape.head) {
        uint32_t words[3];
        std::memcpy(words, buffer, sizeof words);
        out.flags = words[1];
        out.supported = words[2];
        const uint8_t* named = GetPointer(buffer + kHeadFirst64);
        if (named != nullptr && named != first) {
            const auto at = reinterpret_cast<uintptr_t>(named);
            const auto begin = reinterpret_cast<uintptr_t>(buffer);
            // The offset is checked against the size before being subtracted from it, so the room
            // left cannot wrap round to a huge number.
            if (at < begin || at - begin > size || size - (at - begin) < uint64_t{shape.size64} * count) {
                return kErrorBadArgument;
            }
            first = named;
        }
    }
    // The count is trusted for allocation only now, after the entries were found to fit the
    // buffer.
    out.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = first + size_t{shape.size64} * i;
        Entry& decoded = out.entries[i];
        decoded.fixed.assign(shape.size32, 0);
        for (const Piece& piece : shape.pieces) {
            if (piece.kind == PieceKind::Plain) {
                // Plain bytes move from the caller's position to the file's: the two limits of a
                // database record go from byte 24 to byte 16.
                std::memcpy(decoded.fixed.data() + piece.at32, entry + piece.at64, piece.size);
                continue;
            }
            std::optional<std::string> text;
            const auto* pointer = reinterpret_cast<const char*>(GetPointer(entry + piece.at64));
            if (!ReadText(pointer, piece.kind == PieceKind::TextList, buffer, size, text)) {
                return kErrorBadArgument;
            }
            decoded.texts.push_back(std::move(text));
        }
    }
    return 0;
}

// Entries as a file stores them. Every text offset must lie among the texts behind the entries and every
// text must end inside the data.
bool Decode32(const Shape& shape, std::span<const uint8_t> data, uint32_t count, Decoded& out) {
    const uint64_t textsAt = shape.Head32() + uint64_t{shape.size32} * count;
    if (textsAt > data.size() || (shape.head == false && count == 0 && !data.empty())) {
        return false;
    }
    if (shape.head) {
        out.flags = platform::LoadLE32(data.data() + 4);
        out.supported = platform::LoadLE32(data.data() + 8);
        const uint32_t first = platform::LoadLE32(data.data() + kHeadFirst32);
        // Zero is accepted as well as 16; either way the records are read from directly behind the
        // head.
        if (first != 0 && first != kHead32) {
            return false;
        }
    }
    out.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data.data() + shape.Head32() + size_t{shape.size32} * i;
        Entry& decoded = out.entries[i];
        decoded.fixed.assign(entry, entry + shape.size32);
        for (const Piece& piece : shape.pieces) {
            if (piece.kind == PieceKind::Plain) {
                continue;
            }
            // Clears the stored offset, so that the plain bytes hold zeros in text places
            // whichever decoder produced them.
            std::memset(decoded.fixed.data() + piece.at32, 0, 4);
            const uint32_t offset = platform::LoadLE32(entry + piece.at32);
            std::optional<std::string> text;
            if (offset != 0) {
                // With two records of layout 1 the texts begin at 64, so an offset of 40 would
                // point into the second record and is refused.
                if (offset < textsAt || offset >= data.size()) {
                    return false;
                }
                const uint8_t* start = data.data() + offset;
                // The text's own start is passed as the buffer, which makes the read bounded by
                // the bytes left in the data.
                if (!ReadText(reinterpret_cast<const char*>(start), piece.kind == PieceKind::TextList, start,
                              data.size() - offset, text)) {
                    return false;
                }
            }
            decoded.texts.push_back(std::move(text));
        }
    }
    return true;
}

} // namespace

ExtendedInfoBlock::ExtendedInfoBlock(uint32_t kindValue, uint32_t partValue, uint32_t layoutValue)
    : kind(kindValue), part(partValue), layout(layoutValue) {}

ExtendedInfoBlock::ExtendedInfoBlock(const ExtendedInfoBlock& other)
    : kind(other.kind), part(other.part), layout(other.layout), entryCount(other.entryCount), data_(other.data_) {
    // The copied bytes still hold pointers into the other block's buffer, so they are rebased
    // before anyone can read them.
    Relocate(other.data_.data());
}

ExtendedInfoBlock& ExtendedInfoBlock::operator=(const ExtendedInfoBlock& other) {
    if (this != &other) {
        // The copy is made first because it can fail for lack of memory; this block is then still
        // unchanged.
        std::vector<uint8_t> copy = other.data_;
        kind = other.kind;
        part = other.part;
        layout = other.layout;
        entryCount = other.entryCount;
        data_ = std::move(copy);
        // Comes last, since it works from the new layout fields, entry count and data.
        Relocate(other.data_.data());
    }
    return *this;
}

bool ExtendedInfoBlock::Supported(uint32_t kind, uint32_t part, uint32_t layout) {
    return ShapeOf(kind, part, layout).group != Group::Refused;
}

void ExtendedInfoBlock::Relocate(const uint8_t* old) {
    const Shape shape = ShapeOf(kind, part, layout);
    if (shape.group != Group::Records || data_.empty()) {
        return;
    }
    const auto oldBegin = reinterpret_cast<uintptr_t>(old);
    // Keeps each pointer's distance from the start of its buffer: one that was 64 bytes into the
    // old data becomes 64 bytes into the new.
    const auto move = [&](uint8_t* at) {
        const auto pointer = reinterpret_cast<uintptr_t>(GetPointer(at));
        // Every pointer of a block points into its data; one that does not is dropped rather than kept.
        PutPointer(at, pointer == 0 || pointer < oldBegin || pointer - oldBegin >= data_.size()
                           ? nullptr
                           : data_.data() + (pointer - oldBegin));
    };
    if (shape.head) {
        move(data_.data() + kHeadFirst64);
    }
    for (uint32_t i = 0; i < entryCount; ++i) {
        // Entries are looked for directly behind the head, where Encode64 puts them, even if the
        // caller's head named another place.
        uint8_t* entry = data_.data() + shape.Head64() + size_t{shape.size64} * i;
        for (const Piece& piece : shape.pieces) {
            if (piece.kind != PieceKind::Plain) {
                move(entry + piece.at64);
            }
        }
    }
}

uint32_t ExtendedInfoBlock::AssignFromCaller(const void* buffer, uint32_t size, uint32_t count) {
    const Shape shape = ShapeOf(kind, part, layout);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (shape.group == Group::Refused) {
        return kErrorNotSupported;
    }
    if (shape.group == Group::Raw) {
        if (bytes == nullptr && size != 0) {
            return kErrorBadArgument;
        }
        // A null buffer of size 0 gives an empty block. The count is kept as given, as nothing is
        // known about the size of an entry.
        data_.assign(bytes, bytes + (bytes != nullptr ? size : 0));
        entryCount = count;
        return 0;
    }
    Decoded decoded;
    if (const uint32_t code = Decode64(shape, bytes, size, count, decoded); code != 0) {
        return code;
    }
    std::vector<uint8_t> data;
    // Encoding again gathers texts from anywhere in the caller's memory into one packed buffer,
    // with pointers into that buffer.
    if (!Encode64(shape, decoded, nullptr, data)) {
        return kErrorOutOfMemory;
    }
    // Moving the vector keeps its buffer, so the pointers just made stay valid.
    data_ = std::move(data);
    entryCount = count;
    return 0;
}

std::vector<uint8_t> ExtendedInfoBlock::Stored() const {
    const Shape shape = ShapeOf(kind, part, layout);
    if (shape.group != Group::Records) {
        return data_;
    }
    Decoded decoded;
    // A group with a head whose block was never filled fails here, as its data is shorter than the
    // head. FileDevice leaves blocks with empty stored data out of the file.
    if (Decode64(shape, data_.data(), data_.size(), entryCount, decoded) != 0) {
        return {};
    }
    return Encode32(shape, decoded);
}

bool ExtendedInfoBlock::AssignStored(uint32_t count, std::span<const uint8_t> stored) {
    const Shape shape = ShapeOf(kind, part, layout);
    if (shape.group == Group::Refused) {
        return false;
    }
    if (shape.group == Group::Raw) {
        data_.assign(stored.begin(), stored.end());
        entryCount = count;
        return true;
    }
    Decoded decoded;
    std::vector<uint8_t> data;
    // Both steps work on locals, so a failure in either leaves the block as it was.
    if (!Decode32(shape, stored, count, decoded) || !Encode64(shape, decoded, nullptr, data)) {
        return false;
    }
    data_ = std::move(data);
    entryCount = count;
    return true;
}

bool ExtendedInfoBlock::Answer(uint32_t wanted, const uint8_t* base, std::vector<uint8_t>& out) const {
    const Shape own = ShapeOf(kind, part, layout);
    // The layout asked for and the base address play no part for raw bytes.
    if (own.group == Group::Raw) {
        out = data_;
        return true;
    }
    if (wanted == 0) {
        wanted = layout;
    }
    const bool database = kind == kThermometer && part == kDatabasePart;
    const Shape target = database ? ShapeOf(kind, part, wanted) : own;
    // The users group answers only in its own layout. Kinds 5, 9 and 11 have a single record form,
    // so any number asked for gets it.
    if (target.group != Group::Records || (!database && kind == kThermometer && wanted != layout)) {
        return false;
    }
    Decoded decoded;
    if (Decode64(own, data_.data(), data_.size(), entryCount, decoded) != 0) {
        return false;
    }
    if (database && wanted != layout) {
        for (Entry& entry : decoded.entries) {
            // From layout 3 to layout 1 an entry shrinks from 36 to 32 bytes and from three texts
            // to two. The other way it grows by four zero bytes and one missing text, which
            // becomes a null pointer.
            entry.fixed.resize(target.size32, 0);
            entry.texts.resize(target.TextCount());
        }
        if (!own.head) {
            decoded.flags = 0;
        }
        decoded.supported = kTemplateSupportedFlags;
    }
    // With a null base the pointers refer to the answer's own buffer, which is enough for a caller
    // that only wants the size.
    return Encode64(target, decoded, base, out);
}

std::vector<uint8_t> ExtendedInfoBlock::EmptyDatabaseHead(const uint8_t* base) {
    Decoded decoded;
    decoded.supported = kTemplateSupportedFlags;
    std::vector<uint8_t> out;
    // Layouts 2 and 3 share one head, so this serves both. The result is 24 bytes, and its
    // first-record pointer names the address just behind them. The return value needs no check, as
    // so small a block cannot exceed the limit.
    Encode64(ShapeOf(kThermometer, kDatabasePart, 2), decoded, base, out);
    return out;
}

} // namespace kx
