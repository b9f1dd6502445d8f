#pragma once

// The database group in layout 3 as a caller hands it to the library: a header, the records, then their texts.
#include "kxapi32a.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::test {

// One caller record of the database group in layout 3.
struct DatabaseItem {
    std::string product;
    std::string process;
    double upper = 0.0;
    double lower = 0.0;
    uint16_t scale = 2;
    uint16_t delay = 0;
    uint16_t flags = 0;
    std::vector<std::string> actions;
};

// A layout-3 buffer as a caller hands it over: the header, the records, then their texts. Kept in 8-byte
// words so that the records are aligned.
struct DatabaseBuffer {
    std::vector<uint64_t> words;
    uint32_t count = 0;
    void* Data() { return words.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(words.size() * sizeof(uint64_t)); }
};

inline DatabaseBuffer Layout3(const std::vector<DatabaseItem>& items, uint32_t flags = 0) {
    size_t texts = 0;
    for (const DatabaseItem& item : items) {
        texts += item.product.size() + item.process.size() + 2 + 1;
        for (const std::string& action : item.actions) {
            texts += action.size() + 1;
        }
    }
    const size_t recordsAt = sizeof(KxDatabaseHeader);
    const size_t textsAt = recordsAt + items.size() * sizeof(KxDatabaseRecordEx);
    DatabaseBuffer buffer;
    buffer.words.assign((textsAt + texts + 7) / 8, 0);
    buffer.count = static_cast<uint32_t>(items.size());
    auto* bytes = reinterpret_cast<char*>(buffer.words.data());
    auto* header = reinterpret_cast<KxDatabaseHeader*>(bytes);
    auto* records = reinterpret_cast<KxDatabaseRecordEx*>(bytes + recordsAt);
    header->size = KX_DATABASE_HEADER_SIZE;
    header->flags = flags;
    header->firstRecord = records;
    char* text = bytes + textsAt;
    const auto put = [&](const std::string& value) {
        char* at = text;
        std::memcpy(text, value.c_str(), value.size() + 1);
        text += value.size() + 1;
        return at;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const DatabaseItem& item = items[i];
        KxDatabaseRecord& record = records[i].record;
        record.flags = item.flags;
        record.readingDelay = item.delay;
        record.scale = item.scale;
        record.upperLimit = item.upper;
        record.lowerLimit = item.lower;
        record.productName = put(item.product);
        record.processName = put(item.process);
        records[i].correctiveActions = text;
        for (const std::string& action : item.actions) {
            put(action);
        }
        put("");
    }
    return buffer;
}

} // namespace kx::test
