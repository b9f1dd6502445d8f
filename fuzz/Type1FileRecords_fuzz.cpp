// The records a type-1 device built from a data file keeps in its memory image, and so in a compact data file
// (devices/loggers/type1/Type1FileRecords.h), read from random bytes. Nothing may crash, leak or read out of
// bounds; bytes that read are written back as the same bytes, and every channel they describe is made again or
// refused.
#include "core/base/ConnectionRecord.h"
#include "core/channels/Channel.h"
#include "devices/loggers/type1/Type1FileRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

class Connection {
public:
    Connection() : record_(kx::ConnectionRecord::Create(nullptr)) {}
    ~Connection() { kx::ConnectionRecord::Destroy(record_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    kx::ConnectionRecord* get() const { return record_; }

private:
    kx::ConnectionRecord* record_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kx::Type1FileRecords records;
    if (!kx::DecodeFileRecords(std::span<const uint8_t>(data, size), records)) {
        return 0;
    }
    const std::vector<uint8_t> again = kx::EncodeFileRecords(records);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
        std::abort(); // what reads is what is written
    }
    Connection connection;
    for (const kx::Type1FileChannel& description : records.channels) {
        std::unique_ptr<kx::Channel> channel = kx::MakeFileChannel(connection.get(), description);
        kx::Type1FileChannel described;
        if (channel && !kx::DescribeFileChannel(*channel, described) &&
            (description.type == kx::kChannelHumidity || description.kind <= 11)) {
            // A table or humidity channel made from a description describes itself again; only the probe
            // table channels of kinds 12 to 14 do not.
            std::abort();
        }
    }
    return 0;
}
