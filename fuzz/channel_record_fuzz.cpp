// Channel records and raw values as device families and callers hand them in: a channel of any type and
// kind with arbitrary settings, a record with arbitrary decimals, bit counts, limits and scales, and
// arbitrary raw values through every conversion. Nothing may crash, loop or read out of bounds.
#include "core/base/ConnectionRecord.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "core/channels/ChannelTable.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Reads the fuzz input front to back through a borrowed pointer, so the bytes must outlive it. The
// used count never passes the size, which keeps the subtractions below from wrapping.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Input that runs out never fails: missing bytes stay zero. With 3 bytes left, a double gets
    // those 3 in its first bytes and zeros in the other 5, and later calls return 0. T must be
    // trivially copyable, as it is filled bytewise.
    template <class T> T Take() {
        T value{};
        const size_t n = size_ - used_ < sizeof value ? size_ - used_ : sizeof value;
        if (n > 0) {
            std::memcpy(&value, data_ + used_, n);
            used_ += n;
        }
        return value;
    }
    const uint8_t* Rest(size_t& size) {
        size = size_ - used_;
        return data_ + used_;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    Input input(data, size);
    static const uint16_t kTypes[] = {1, 2, 4, 8, 16, 25};
    // The modulus must match the number of entries in the table: a byte of 7 gives index 1, so
    // type 2.
    const uint16_t type = kTypes[input.Take<uint8_t>() % 6];
    const uint16_t kind = input.Take<uint8_t>() % 16;
    ConnectionRecord* connection = ConnectionRecord::Create(nullptr);
    std::unique_ptr<Channel> channel = ChannelFactory(connection, type, kind);
    // The factory may give no channel for a type and kind; then only the connection is left to
    // destroy.
    if (channel) {
        channel->SetBits(input.Take<uint16_t>());
        channel->SetShift(input.Take<uint16_t>());
        channel->SetRange(input.Take<uint16_t>(), input.Take<uint16_t>());
        channel->SetOptions(input.Take<uint32_t>(), true);
        channel->SetUnit(input.Take<uint16_t>());
        channel->SelectSubChannel(input.Take<uint16_t>());
        // Fifteen settings take 120 bytes. With the 2 selector bytes and 16 bytes of setters
        // before them, the record starts at byte 138, or at 140 when a sensor code is read.
        for (uint32_t number = 4; number <= 18; ++number) {
            const double value = input.Take<double>();
            channel->PutSetting(number, &value);
        }
        // The static_cast below checks nothing at run time, so this condition alone must keep out
        // channels that are not a TableChannel.
        if (channel->GetChannelType() == kChannelTemperature && kind != 12 && kind != 13 && kind != 14 &&
            type == kChannelTemperature) {
            static_cast<TableChannel&>(*channel).SelectSensorByCode(input.Take<uint16_t>());
        }

        ChannelRecord record;
        // Zeroed first, so that a short input leaves the record's tail defined.
        std::memset(&record, 0, sizeof record);
        size_t restSize = 0;
        const uint8_t* rest = input.Rest(restSize);
        if (restSize > 0) {
            std::memcpy(&record, rest, restSize < sizeof record ? restSize : sizeof record);
        }
        // The remainder keeps this argument within 0 to 16, whatever the record holds.
        ClampChannelLimits(connection, record, static_cast<uint16_t>(record.words[0] % 17), *channel);

        double value = 0.0;
        uint16_t status = 0;
        uint16_t count = 0;
        uint16_t rounded = 0;
        channel->ReadValue(&status, &value, record.counterWord, nullptr);
        ChannelCompanion companion;
        companion.value = record.entries[0].values[0];
        companion.unit = record.entries[0].scale;
        companion.bits = record.bitCount;
        channel->ReadValue(&status, &value, record.channelValues[0], &companion);
        channel->ValueToCount(&count, &rounded, record.entries[1].values[1], record.entries[1].scale, true);
        channel->ConvertToUnit(value, record.entries[2].scale);
        double low = 0.0;
        double high = 0.0;
        channel->GetNativeRange(&low, &high, record.entries[3].scale);
        channel->GetChannelRange(&low, &high, record.entries[4].scale);
        uint8_t table[512];
        uint32_t tableSize = 0;
        channel->BuildDisplayTable(table, tableSize, record.recordWord & 1);
    }
    ConnectionRecord::Destroy(connection);
    return 0;
}
