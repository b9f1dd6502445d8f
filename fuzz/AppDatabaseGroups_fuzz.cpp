// The database and user groups of the thermometer: any count and bytes give at most the whole records both
// allow, every text read lies inside the block (the sanitizers catch a read past it), and what was read
// survives being written again and read back, with its names normalised.
#include "app/database/DatabaseGroups.h"
#include "app/shared/AppGlobals.h"
#include "fuzz/BlockTexts.h"
#include "fuzz/DatabaseGroupsInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool SameValue(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

std::string Text(const char* pointer) {
    return pointer == nullptr ? std::string() : std::string(pointer);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void FuzzUsers(const kx::fuzz::DatabaseGroupsInput& input) {
    const std::vector<kx::app::DatabaseUser> users =
        kx::app::DecodeUserGroup(input.Block(), input.Size(), input.Count());
    Check(users.size() <= input.Count() && users.size() <= input.Size() / sizeof(KxUserRecord));
    kx::app::DatabaseGroupWriter writer;
    for (const kx::app::DatabaseUser& user : users) {
        for (const std::string* text : {&user.password, &user.pinCode, &user.name}) {
            Check(kx::fuzz::TextInBlock(input.Block(), input.Size(), *text));
        }
        writer.AddUser(user);
    }
    // The records written point to texts the writer owns.
    Check(writer.UserCount() == users.size() && writer.UserSize() == users.size() * sizeof(KxUserRecord));
    const auto* records = static_cast<const KxUserRecord*>(writer.UserData());
    Check((records == nullptr) == users.empty());
    for (size_t i = 0; i < users.size(); ++i) {
        Check(records[i].flags == users[i].userNumber && records[i].reserved == 0);
        Check(Text(records[i].password) == Trimmed(users[i].password) && Text(records[i].pin) == users[i].pinCode &&
              Text(records[i].name) == Trimmed(users[i].name));
    }
}

void FuzzDatabase(const kx::fuzz::DatabaseGroupsInput& input) {
    const kx::app::DatabaseGroupView view = kx::app::DecodeDatabaseGroup(input.Block(), input.Size(), input.Count());
    Check(view.records.size() <= input.Count() && view.records.size() <= input.Size() / sizeof(KxDatabaseRecordEx));
    kx::app::DatabaseGroupWriter writer;
    writer.SetHeader(view.orientationFlags, view.capabilityFlags);
    for (const kx::app::DatabaseRecordView& record : view.records) {
        Check(kx::fuzz::TextInBlock(input.Block(), input.Size(), record.locationName));
        Check(kx::fuzz::TextInBlock(input.Block(), input.Size(), record.productName));
        if (record.correctiveActions) {
            // The names stand one after another, as the list holds them.
            Check(kx::fuzz::TextsInBlock(input.Block(), input.Size(), *record.correctiveActions));
        }
        for (const uint16_t scale : {uint16_t{1}, uint16_t{2}}) {
            const kx::app::DatabaseEntry entry = kx::app::EntryFromRecord(record, scale);
            Check(entry.scale == scale && entry.reserved == record.reserved);
        }
        writer.AddEntry(kx::app::EntryFromRecord(record, record.scale));
    }
    // The writer's block: the header, then the records it points to, whose texts the writer owns.
    const auto* block = static_cast<const uint8_t*>(writer.DatabaseData());
    Check(writer.EntryCount() == view.records.size() &&
          writer.DatabaseSize() == sizeof(KxDatabaseHeader) + view.records.size() * sizeof(KxDatabaseRecordEx));
    KxDatabaseHeader header;
    std::memcpy(&header, block, sizeof header);
    Check(header.size == sizeof header && header.flags == view.orientationFlags &&
          header.supportedFlags == view.capabilityFlags && header.firstRecord == block + sizeof header);
    const auto* records = static_cast<const KxDatabaseRecordEx*>(header.firstRecord);
    for (size_t i = 0; i < view.records.size(); ++i) {
        const kx::app::DatabaseRecordView& read = view.records[i];
        const KxDatabaseRecord& back = records[i].record;
        Check(Text(back.processName) == kx::app::NormaliseItemName(read.locationName));
        Check(Text(back.productName) == kx::app::NormaliseItemName(read.productName));
        Check((back.processName == nullptr) == Text(back.processName).empty());
        Check(back.flags == read.alarmFlags && back.readingDelay == read.readingDelay && back.scale == read.scale &&
              back.reserved == 0);
        Check(SameValue(back.lowerLimit, read.lowerSpec) && SameValue(back.upperLimit, read.upperSpec));
        // An absent or empty list is written as a null pointer; names come back in order.
        const bool any = read.correctiveActions && !read.correctiveActions->empty();
        Check((records[i].correctiveActions != nullptr) == any);
        if (any) {
            size_t at = 0;
            for (const std::string& name : *read.correctiveActions) {
                Check(Text(records[i].correctiveActions + at) == name);
                at += name.size() + 1;
            }
            Check(records[i].correctiveActions[at] == '\0');
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kx::fuzz::DatabaseGroupsInput input(data, size);
    if (input.Users()) {
        FuzzUsers(input);
    } else {
        FuzzDatabase(input);
    }
    return 0;
}
