/*
 * Answers each decoding call with an empty result, whatever bytes come in. The writer takes
 * headers, entries and users without keeping them, so its blocks are null and their sizes and
 * counts 0.
 */
#include "app/DatabaseGroups.h"

namespace kx::app {

DatabaseGroupView DecodeDatabaseGroup(const uint8_t*, size_t, uint32_t) {
    return {};
}

std::vector<DatabaseUser> DecodeUserGroup(const uint8_t*, size_t, uint32_t) {
    return {};
}

DatabaseEntry EntryFromRecord(const DatabaseRecordView&, uint16_t) {
    return {};
}

// Has to be complete before the constructor and destructor below, because unique_ptr needs the
// full type to delete it.
struct DatabaseGroupWriter::Storage {};

DatabaseGroupWriter::DatabaseGroupWriter() : storage_(std::make_unique<Storage>()) {}

DatabaseGroupWriter::~DatabaseGroupWriter() = default;

void DatabaseGroupWriter::SetHeader(uint32_t, uint32_t) {}

void DatabaseGroupWriter::AddEntry(const DatabaseEntry&) {}

void DatabaseGroupWriter::AddUser(const DatabaseUser&) {}

void* DatabaseGroupWriter::DatabaseData() {
    return nullptr;
}

uint32_t DatabaseGroupWriter::DatabaseSize() const {
    return 0;
}

uint32_t DatabaseGroupWriter::EntryCount() const {
    return 0;
}

void* DatabaseGroupWriter::UserData() {
    return nullptr;
}

uint32_t DatabaseGroupWriter::UserSize() const {
    return 0;
}

uint32_t DatabaseGroupWriter::UserCount() const {
    return 0;
}

} // namespace kx::app
