#include "app/database/DatabaseGroups.h"

#include "app/binding/LibraryRecords.h"
#include "app/shared/AppGlobals.h"

#include <cstring>
#include <deque>

namespace kx::app {

namespace {

// The place of a pointer in the block as an offset, or no value when it does not point inside it.
std::optional<size_t> OffsetInBlock(const uint8_t* block, size_t size, const void* pointer) {
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    if (pointer == nullptr || at < begin || at - begin >= size) {
        return std::nullopt;
    }
    return at - begin;
}

// A corrective-action list: absent for a null pointer, empty for one outside the block, else the names ended
// inside the block.
std::optional<std::vector<std::string>> BlockMultiString(const uint8_t* block, size_t size, const char* pointer) {
    if (pointer == nullptr) {
        return std::nullopt;
    }
    const std::optional<size_t> offset = OffsetInBlock(block, size, pointer);
    if (!offset) {
        return std::vector<std::string>{};
    }
    return SplitMultiString(reinterpret_cast<const char*>(block + *offset), size - *offset);
}

// Blanks removed at both ends.
std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

DatabaseGroupView DecodeDatabaseGroup(const uint8_t* block, size_t size, uint32_t count) {
    DatabaseGroupView view;
    if (block == nullptr || size < sizeof(KxDatabaseHeader)) {
        return view;
    }
    // Copied out: the block is a byte buffer with no promise of the records' alignment.
    KxDatabaseHeader header;
    std::memcpy(&header, block, sizeof header);
    view.orientationFlags = header.flags;
    view.capabilityFlags = header.supportedFlags;

    // The records start where the header says when that lies inside the block on a record boundary; otherwise
    // right behind the header, where the library puts them.
    size_t first = sizeof(KxDatabaseHeader);
    const std::optional<size_t> pointed = OffsetInBlock(block, size, header.firstRecord);
    if (pointed && reinterpret_cast<uintptr_t>(header.firstRecord) % alignof(KxDatabaseRecordEx) == 0) {
        first = *pointed;
    }
    const size_t whole = (size - first) / sizeof(KxDatabaseRecordEx);
    const size_t records = count < whole ? count : whole;
    view.records.reserve(records);
    for (size_t i = 0; i < records; ++i) {
        KxDatabaseRecordEx record;
        std::memcpy(&record, block + first + i * sizeof(KxDatabaseRecordEx), sizeof record);
        DatabaseRecordView row;
        row.alarmFlags = record.record.flags;
        row.readingDelay = record.record.readingDelay;
        row.scale = record.record.scale;
        row.reserved = record.record.reserved;
        row.locationName = BlockText(block, size, record.record.processName);
        row.productName = BlockText(block, size, record.record.productName);
        row.lowerSpec = record.record.lowerLimit;
        row.upperSpec = record.record.upperLimit;
        row.correctiveActions = BlockMultiString(block, size, record.correctiveActions);
        view.records.push_back(std::move(row));
    }
    return view;
}

std::vector<DatabaseUser> DecodeUserGroup(const uint8_t* block, size_t size, uint32_t count) {
    std::vector<DatabaseUser> users;
    if (block == nullptr) {
        return users;
    }
    const size_t whole = size / sizeof(KxUserRecord);
    const size_t records = count < whole ? count : whole;
    users.reserve(records);
    for (size_t i = 0; i < records; ++i) {
        KxUserRecord record;
        std::memcpy(&record, block + i * sizeof(KxUserRecord), sizeof record);
        DatabaseUser user;
        user.userNumber = record.flags;
        user.second = record.reserved;
        user.password = BlockText(block, size, record.password);
        user.pinCode = BlockText(block, size, record.pin);
        user.name = BlockText(block, size, record.name);
        users.push_back(std::move(user));
    }
    return users;
}

DatabaseEntry EntryFromRecord(const DatabaseRecordView& record, uint16_t targetScale) {
    DatabaseEntry entry;
    entry.alarmFlags = record.alarmFlags;
    entry.readingDelay = record.readingDelay;
    entry.reserved = record.reserved;
    entry.locationName = record.locationName;
    entry.productName = record.productName;
    entry.correctiveActions = record.correctiveActions;
    if (record.scale != targetScale) {
        entry.lowerSpec = ConvertSpecification(record.lowerSpec, record.scale, targetScale);
        entry.upperSpec = ConvertSpecification(record.upperSpec, record.scale, targetScale);
    } else {
        entry.lowerSpec = record.lowerSpec;
        entry.upperSpec = record.upperSpec;
    }
    entry.scale = targetScale;
    return entry;
}

struct DatabaseGroupWriter::Storage {
    KxDatabaseHeader header{};
    // The header and the records in one run of 8-byte words, so that the records keep their alignment. Filled
    // as records are added; the header is copied in when the data is asked for.
    std::vector<uint64_t> database;
    std::vector<KxUserRecord> users;
    // Every text the records point to. A deque keeps its elements in place as more are added.
    std::deque<std::string> texts;
    std::deque<std::vector<char>> multiStrings;
    uint32_t entries = 0;

    // A text the writer owns, or a null pointer for an empty one.
    char* Keep(std::string text) {
        if (text.empty()) {
            return nullptr;
        }
        texts.push_back(std::move(text));
        return texts.back().data();
    }
};

static_assert(sizeof(KxDatabaseHeader) % sizeof(uint64_t) == 0 && sizeof(KxDatabaseRecordEx) % sizeof(uint64_t) == 0);

DatabaseGroupWriter::DatabaseGroupWriter() : storage_(std::make_unique<Storage>()) {
    storage_->header.size = KX_DATABASE_HEADER_SIZE;
    storage_->database.resize(sizeof(KxDatabaseHeader) / sizeof(uint64_t));
}

DatabaseGroupWriter::~DatabaseGroupWriter() = default;

void DatabaseGroupWriter::SetHeader(uint32_t orientationFlags, uint32_t capabilityFlags) {
    storage_->header.flags = orientationFlags;
    storage_->header.supportedFlags = capabilityFlags;
}

void DatabaseGroupWriter::AddEntry(const DatabaseEntry& entry) {
    KxDatabaseRecordEx record{};
    record.record.flags = entry.alarmFlags;
    record.record.readingDelay = entry.readingDelay;
    record.record.scale = entry.scale;
    record.record.reserved = 0;
    record.record.processName = storage_->Keep(NormaliseItemName(entry.locationName));
    record.record.productName = storage_->Keep(NormaliseItemName(entry.productName));
    record.record.lowerLimit = entry.lowerSpec;
    record.record.upperLimit = entry.upperSpec;
    std::vector<char> actions = BuildCorrectiveActionMultiString(entry);
    if (!actions.empty()) {
        storage_->multiStrings.push_back(std::move(actions));
        record.correctiveActions = storage_->multiStrings.back().data();
    }
    std::vector<uint64_t>& words = storage_->database;
    const size_t at = words.size();
    words.resize(at + sizeof record / sizeof(uint64_t));
    std::memcpy(words.data() + at, &record, sizeof record);
    ++storage_->entries;
}

void DatabaseGroupWriter::AddUser(const DatabaseUser& user) {
    KxUserRecord record{};
    record.flags = user.userNumber;
    record.reserved = 0;
    // Empty texts are handed over as texts: the library reads a user's three texts as given.
    auto keep = [this](std::string text) {
        storage_->texts.push_back(std::move(text));
        return storage_->texts.back().data();
    };
    record.password = keep(TrimBlanks(user.password));
    record.pin = keep(user.pinCode);
    record.name = keep(TrimBlanks(user.name));
    storage_->users.push_back(record);
}

void* DatabaseGroupWriter::DatabaseData() {
    std::vector<uint64_t>& words = storage_->database;
    storage_->header.firstRecord = words.data() + sizeof(KxDatabaseHeader) / sizeof(uint64_t);
    std::memcpy(words.data(), &storage_->header, sizeof storage_->header);
    return words.data();
}

uint32_t DatabaseGroupWriter::DatabaseSize() const {
    return KX_DATABASE_HEADER_SIZE + storage_->entries * KX_DATABASE_RECORD_EX_SIZE;
}

uint32_t DatabaseGroupWriter::EntryCount() const {
    return storage_->entries;
}

void* DatabaseGroupWriter::UserData() {
    return storage_->users.empty() ? nullptr : storage_->users.data();
}

uint32_t DatabaseGroupWriter::UserSize() const {
    return static_cast<uint32_t>(storage_->users.size()) * KX_USER_RECORD_SIZE;
}

uint32_t DatabaseGroupWriter::UserCount() const {
    return static_cast<uint32_t>(storage_->users.size());
}

} // namespace kx::app
