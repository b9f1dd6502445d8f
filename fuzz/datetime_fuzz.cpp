// Date/time values as data files store them (14 bytes), with arbitrary amounts through every carry and
// count: no value may hang the arithmetic or leave it undefined.
#include "core/base/DateTimeValue.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::DateTimeValue;
    DateTimeValue a{};
    DateTimeValue b{};
    a.DecodeStored(data, size);
    if (size > DateTimeValue::kStoredSize) {
        b.DecodeStored(data + DateTimeValue::kStoredSize, size - DateTimeValue::kStoredSize);
    }
    int32_t amounts[6] = {};
    if (size > 2 * DateTimeValue::kStoredSize) {
        const size_t rest = size - 2 * DateTimeValue::kStoredSize;
        std::memcpy(amounts, data + 2 * DateTimeValue::kStoredSize, rest < sizeof amounts ? rest : sizeof amounts);
    }
    const uint16_t base = static_cast<uint16_t>(amounts[5]);
    (void)a.DaysInMonth(b.month);
    (void)a.DayOfYear();
    (void)a.DaysSince(b);
    (void)a.SecondsBetween(b);
    const int64_t minutes = a.MinutesSince(base);
    DateTimeValue back{};
    if (back.SetFromMinutes(minutes, base)) {
        (void)back.MinutesSince(base);
    }
    a.AddMilliseconds(amounts[0]);
    a.AddSeconds(amounts[1]);
    a.AddMinutes(amounts[2]);
    a.AddHours(amounts[3]);
    a.AddDays(amounts[4]);
    a.AddDifference(b, back);
    uint8_t stored[DateTimeValue::kStoredSize];
    a.EncodeStored(stored);
    (void)(a <=> b);
    return 0;
}
