/*
 * Checks the thermometer's command builders, its frame functions and its small conversion tables
 * against literal bytes and numbers, with no instrument attached. One table of cases, rebuilt by a
 * function, feeds three tests: the full layout of the buffers, the handling of missing buffers,
 * and the handling of refused memory. A case runs its builder on a record pointing at a reply, a
 * request and an expected reply, then compares what landed there. The frame tests take built
 * messages further, adding and removing the lead byte, link word and checksum. The process-wide
 * count behind the replaced realloc is the state tests share, so it has to be back at its
 * unlimited value before other code allocates.
 */
#include "devices/thermometer/ThermometerCommands.h"
#include "devices/thermometer/ThermometerFrame.h"
#include "devices/thermometer/Type7Model.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/library/link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Byte buffers grow through realloc. This test program replaces it so that a test can let a number of
// growths through and refuse every one after them; everything else goes to the allocator underneath.
namespace {

// Stands for "no limit" rather than for a large number: realloc compares the counter with it and
// does not count down while they are equal.
constexpr long kAllowAll = std::numeric_limits<long>::max();
// Atomic because realloc can be called from any thread of the program. It starts unlimited, so
// allocations made before the first test pass straight through.
std::atomic<long> reallocationsLeft{kAllowAll};

// Limits growths for as long as the object lives. The counter drops below 0 only through a
// refusal: with 2 allowed, the first two calls see 2 and 1 and pass, the third sees 0, is refused
// and leaves -1. Objects must not be nested, since the destructor goes back to unlimited and not
// to the value found before.
class RefusedReallocations {
public:
    explicit RefusedReallocations(long allowed) { reallocationsLeft = allowed; }
    ~RefusedReallocations() { reallocationsLeft = kAllowAll; }
    // Not copyable, because the destruction of a copy would lift the limit while the original
    // still counts on it.
    RefusedReallocations(const RefusedReallocations&) = delete;
    RefusedReallocations& operator=(const RefusedReallocations&) = delete;
    // Whether a growth was refused while the object lived.
    bool Refused() const { return reallocationsLeft < 0; }
};

} // namespace

extern "C" void* realloc(void* block, size_t size) noexcept {
    using Realloc = void* (*)(void*, size_t);
    // A sanitizer runtime linked into the program (clang's) has its realloc in the program too, which this one
    // takes the place of: it stays reachable under its own name. Otherwise the allocator underneath comes
    // next in the search order (GCC's runtime is a library of its own, loaded before the C library).
    static const auto next = [] {
        // The sanitizer's entry is looked up first. Taking the next realloc in the search order
        // while such a runtime is linked in would bypass it, and its checks of the blocks with it.
        void* sanitizers = dlsym(RTLD_DEFAULT, "__interceptor_realloc");
        return reinterpret_cast<Realloc>(sanitizers != nullptr ? sanitizers : dlsym(RTLD_NEXT, "realloc"));
    }();
    // The comparison with the unlimited value comes first, so that the decrement is skipped in
    // normal running. The decrement yields the value before it, which makes a count of 0 refuse
    // the very next call.
    if (reallocationsLeft != kAllowAll && reallocationsLeft-- <= 0) {
        // A failed realloc leaves the old block allocated and unchanged, so the caller still owns
        // it. Nothing may be freed here.
        return nullptr;
    }
    return next(block, size);
}

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

using test::ScopedConnection;

// CRC-16/X.25 written the table-free, reflected way (polynomial 0x1021 reversed), apart from the library's.
uint16_t Crc16X25(const Bytes& bytes) {
    // CRC-16/X.25 starts from all ones, so that leading zero bytes change the result as well.
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave at the low end, and 0x8408 is 0x1021 with its 16 bits in reverse order.
            // The register is shifted before the exclusive or, as the bit shifted out decides
            // whether the polynomial is applied.
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    // The standard inverts the register at the end. Without this step the value would not match
    // the check value tested further down.
    return static_cast<uint16_t>(crc ^ 0xFFFF);
}

// Copies the bytes in use, up to the length and not the capacity, so that comparing two results
// also compares their lengths.
Bytes Data(const ByteBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// Takes the head by value and appends to that copy, which lets a case join literal bytes and a
// long text in one expression.
Bytes Concat(Bytes head, const std::string& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// An exchange of three buffers the test owns.
struct Exchange {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    // Holds the addresses of the three buffers beside it. An exchange must therefore stay where it
    // was made: in a copy, the record would still point at the buffers of the original.
    DeviceRequest record;
    // Passing false leaves the third pointer null, the form of a caller who wants no expected
    // reply. The buffers themselves start out empty in both forms.
    explicit Exchange(bool withExpected = true) { record.Init(&reply, &request, withExpected ? &expected : nullptr); }
};

using Build = std::function<bool(ThermometerCommands&, DeviceRequest&)>;

const uint8_t kWriteData[] = {0xAA, 0xBB, 0xCC};
const uint8_t kE4Data[] = {0x11, 0x22};

// One exchange per case: the request from its code on, its header, the reply buffer and the expected reply,
// all as the command set lays them down.
struct Case {
    const char* name;
    // Issues the one command under test. It answers true when the buffers were built and false
    // when the build was refused.
    Build build;
    Bytes request;              // code, L (low first), payload
    int16_t waitItem;           // the command's reply-delay item
    // The 3 bytes on top are the reply's code and its two length bytes. The identity reply, with P
    // = 64, thus takes 67 bytes.
    uint32_t replyPayload;      // P: the reply buffer holds P + 3 bytes
    Bytes replyStart;           // the reply buffer's first bytes
    // Shorter than the reply's start where the reply varies in length: the configuration reply is
    // expected as 0xA3 alone, because its length bytes are not known beforehand.
    Bytes expected;             // what the reply must begin with
    // The reply buffer is checked against this same kind. Memory commands take it from the area
    // they address, so area 3 gives 4 and area 1 gives 3.
    uint32_t areaKind = 2;      // of the request
    int64_t address = -1;       // of the request; -1: its code
    // The default counts the whole message with code and length bytes, so a bare request gives 3.
    // Memory commands count just the data moved, and the two area update commands count the area
    // ids.
    int64_t regionLength = -1;  // of the request; -1: its data length
    // The low byte matches the 3 bytes of code and length, and the high byte the 8 parameter bytes
    // (area or two selectors, address, count) that follow in such commands.
    uint16_t prefixLengths = 3; // 0x0803 for the commands with a parameter block
    // Memory replies normally carry the address of the request. A read from an area of kind 2
    // gives one more than that: the case for area 9 asks at 4 and has 5 here.
    int64_t replyAddress = -1;  // -1: the reply code
    int64_t replyRegion = -1;   // -1: P
    uint16_t flags = 0;         // of all three buffers
    // Nonzero in the cases whose reply varies in length, together with flags 0x0300.
    uint16_t descriptor = 0;    // reply-length descriptor
    // Set by the speed command to the rate whose code is sent and not to the rate asked for: 14400
    // goes out with the code of 9600, and 9600 is also what stands here.
    uint32_t exchangeParameter = 0;
    uint16_t replyOptions = 0;
    // Used when an area update is closed, where it grows with the size of the database: 400 for an
    // empty one, 1780 for 10000 bytes.
    uint16_t extraWait = 0;
};

// Builds the table anew on each call, so the tests that walk through it share no state. An entry
// names only the fields that differ from the defaults above, in the order of their declaration, as
// designated initializers require.
std::vector<Case> Cases() {
    // The lambda that uses this text captures a copy, since the case outlives this function and a
    // reference would dangle.
    const std::string seventy(70, 'x');
    return {
        {.name = "identity and status block",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestIdentity(e); },
         .request = {0xA0, 0x00, 0x00},
         .waitItem = 23,
         .replyPayload = 64,
         .replyStart = {0xA1, 0x40, 0x00},
         .expected = {0xA1, 0x40, 0x00},
         .flags = 0x0002}, // always asked of the instrument, never answered from the read side
        {.name = "configuration: a variable reply of at least 7 bytes",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestConfiguration(e); },
         .request = {0xA2, 0x00, 0x00},
         .waitItem = 13,
         .replyPayload = 7,
         .replyStart = {0xA3, 0x07, 0x00},
         .expected = {0xA3},
         .flags = 0x0300,
         .descriptor = 0x2108},
        {.name = "settings with every flag, Fahrenheit and a text",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // The first timing is sent in units of 60, so 600 becomes 0x0A. The other two go
                 // out as whole numbers with the fraction dropped: 30 becomes 0x1E and 12.9
                 // becomes 0x0C. The length is 11, which is 7 fixed bytes and 4 characters, and
                 // the last fixed byte holds the text length.
                 ThermometerSettings s;
                 s.flags = 0x3F;
                 s.timing[0] = 600.0;
                 s.timing[1] = 30.0;
                 s.timing[2] = 12.9;
                 s.scale = 2;
                 return c.WriteConfiguration(e, s, "Cafe");
             },
         .request = {0xA4, 0x0B, 0x00, 0x9F, 0x80, 0x0A, 0x1E, 0x0C, 0x00, 0x04, 'C', 'a', 'f', 'e'},
         .waitItem = 18,
         .replyPayload = 1,
         .replyStart = {0xA5, 0x01, 0x00},
         .expected = {0xA5, 0x01, 0x00}},
        {.name = "settings held to their limits, no text",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // One byte holds each timing: 20000 / 60 is 333 and is held to 0xFF, 300 is held
                 // to 0xFF too, and -5 becomes 0. Without a text the message ends after the 7
                 // fixed bytes, the last of them 0.
                 ThermometerSettings s;
                 s.flags = 0x01;
                 s.timing[0] = 20000.0;
                 s.timing[1] = 300.0;
                 s.timing[2] = -5.0;
                 return c.WriteConfiguration(e, s, nullptr);
             },
         .request = {0xA4, 0x07, 0x00, 0x08, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00},
         .waitItem = 18,
         .replyPayload = 1,
         .replyStart = {0xA5, 0x01, 0x00},
         .expected = {0xA5, 0x01, 0x00}},
        {.name = "settings: the second timing held to the first, the third to 255",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // The limit on the second timing is the first one before its division by 60: 200
                 // is held to 100, sent as 0x64, while the first goes out as 100 / 60 = 1. An
                 // empty text gives the same bytes as a null one.
                 ThermometerSettings s;
                 s.flags = 0x02;
                 s.timing[0] = 100.0;
                 s.timing[1] = 200.0;
                 s.timing[2] = 300.0;
                 return c.WriteConfiguration(e, s, "");
             },
         .request = {0xA4, 0x07, 0x00, 0x10, 0x00, 0x01, 0x64, 0xFF, 0x00, 0x00},
         .waitItem = 18,
         .replyPayload = 1,
         .replyStart = {0xA5, 0x01, 0x00},
         .expected = {0xA5, 0x01, 0x00}},
        {.name = "settings: a first timing of 0 does not hold the second, no number counts as 0",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // Holding the second timing to a first one of 0 would erase it, so 50.9 goes out
                 // as 50, or 0x32. Converting a NaN to an integer is undefined in C++, so it has
                 // to be caught before the conversion, and 0 is sent.
                 ThermometerSettings s;
                 s.flags = 0x20;
                 s.timing[0] = 0.0;
                 s.timing[1] = 50.9;
                 s.timing[2] = std::nan("");
                 return c.WriteConfiguration(e, s, "A");
             },
         .request = {0xA4, 0x08, 0x00, 0x00, 0x80, 0x00, 0x32, 0x00, 0x00, 0x01, 'A'},
         .waitItem = 18,
         .replyPayload = 1,
         .replyStart = {0xA5, 0x01, 0x00},
         .expected = {0xA5, 0x01, 0x00}},
        {.name = "settings: a text of 70 characters sends its first 64",
         .build =
             [seventy](ThermometerCommands& c, DeviceRequest& e) {
                 // The length follows the shortened text: 7 + 64 = 71, or 0x47, with 0x40 in the
                 // text length byte. Settings left at their defaults make the bytes before it 0.
                 return c.WriteConfiguration(e, ThermometerSettings{}, seventy.c_str());
             },
         .request = Concat({0xA4, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}, std::string(64, 'x')),
         .waitItem = 18,
         .replyPayload = 1,
         .replyStart = {0xA5, 0x01, 0x00},
         .expected = {0xA5, 0x01, 0x00}},
        {.name = "command 0xA6",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestCommandA6(e); },
         .request = {0xA6, 0x00, 0x00},
         .waitItem = 7,
         .replyPayload = 12,
         .replyStart = {0xA7, 0x0C, 0x00},
         .expected = {0xA7, 0x0C, 0x00}},
        {.name = "command 0xA8: a byte, 0, five words",
         .build = [](ThermometerCommands& c,
                     DeviceRequest& e) { return c.WriteCommandA8(e, 0x01, 0x0203, 0x0405, 0x0607, 0x0809, 0x0A0B); },
         .request = {0xA8, 0x0C, 0x00, 0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x07, 0x06, 0x09, 0x08, 0x0B, 0x0A},
         .waitItem = 21,
         .replyPayload = 1,
         .replyStart = {0xA9, 0x01, 0x00},
         .expected = {0xA9, 0x01, 0x00}},
        {.name = "name limits",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestNameLimits(e); },
         .request = {0xB0, 0x00, 0x00},
         .waitItem = 4,
         .replyPayload = 10,
         .replyStart = {0xB1, 0x0A, 0x00},
         .expected = {0xB1, 0x0A, 0x00}},
        {.name = "clock",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestClock(e); },
         .request = {0xB4, 0x00, 0x00},
         .waitItem = 8,
         .replyPayload = 12,
         .replyStart = {0xB5, 0x0C, 0x00},
         .expected = {0xB5, 0x0C, 0x00}},
        {.name = "set clock: twelve bytes left for the clock",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.SetClock(e); },
         .request = {0xB6, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         .waitItem = 22,
         .replyPayload = 1,
         .replyStart = {0xB7, 0x01, 0x00},
         .expected = {0xB7, 0x01, 0x00}},
        {.name = "link status",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestLinkStatus(e); },
         .request = {0xB8, 0x00, 0x00},
         .waitItem = 2,
         .replyPayload = 12,
         .replyStart = {0xB9, 0x0C, 0x00},
         .expected = {0xB9, 0x0C, 0x00}},
        {.name = "set speed 9600",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, 9600, 0); },
         .request = {0xBA, 0x04, 0x00, 0x08, 0x00, 0x01, 0x00},
         .waitItem = 1,
         .replyPayload = 1,
         .replyStart = {0xBB, 0x01, 0x00},
         .expected = {0xBB, 0x01, 0x00},
         .flags = 0x0061,
         .exchangeParameter = 9600},
        {.name = "set speed 0 with marker 1: code left for the model",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, 0, 1); },
         .request = {0xBA, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00},
         .waitItem = 1,
         .replyPayload = 1,
         .replyStart = {0xBB, 0x01, 0x00},
         .expected = {0xBB, 0x01, 0x00},
         .flags = 0x0061,
         .replyOptions = 0x0400},
        {.name = "set speed 14400 sends 9600's code",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, 14400, 0); },
         .request = {0xBA, 0x04, 0x00, 0x08, 0x00, 0x01, 0x00},
         .waitItem = 1,
         .replyPayload = 1,
         .replyStart = {0xBB, 0x01, 0x00},
         .expected = {0xBB, 0x01, 0x00},
         .flags = 0x0061,
         .exchangeParameter = 9600},
        {.name = "set speed 115200",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, 115200, 0); },
         .request = {0xBA, 0x04, 0x00, 0x80, 0x00, 0x01, 0x00},
         .waitItem = 1,
         .replyPayload = 1,
         .replyStart = {0xBB, 0x01, 0x00},
         .expected = {0xBB, 0x01, 0x00},
         .flags = 0x0061,
         .exchangeParameter = 115200},
        {.name = "command 0xBC: words 0, a, 0, b, c, d",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.WriteCommandBC(e, 0x1122, 3, 4, 0xFFFF); },
         .request = {0xBC, 0x0C, 0x00, 0x00, 0x00, 0x22, 0x11, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00, 0xFF, 0xFF},
         .waitItem = 3,
         .replyPayload = 1,
         .replyStart = {0xBD, 0x01, 0x00},
         .expected = {0xBD, 0x01, 0x00}},
        {.name = "area sizes, one entry",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // An entry takes 6 bytes, a 16-bit id and a 32-bit size, both low byte first. The
                 // size with four different bytes would show a wrong order.
                 const ThermometerAreaSize entries[] = {{2, 0x12345678}};
                 return c.WriteAreaSizes(e, entries);
             },
         .request = {0xC0, 0x06, 0x00, 0x02, 0x00, 0x78, 0x56, 0x34, 0x12},
         .waitItem = 19,
         .replyPayload = 1,
         .replyStart = {0xC1, 0x01, 0x00},
         .expected = {0xC1, 0x01, 0x00}},
        {.name = "area sizes end at the first later id 0",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // The list stops at the third entry, so its size of 999 and the valid entry
                 // behind it stay out. Two entries of 6 bytes give the length 12.
                 const ThermometerAreaSize entries[] = {{1, 100}, {3, 200}, {0, 999}, {2, 5}};
                 return c.WriteAreaSizes(e, entries);
             },
         .request = {0xC0, 0x0C, 0x00, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00, 0x03, 0x00, 0xC8, 0x00, 0x00, 0x00},
         .waitItem = 19,
         .replyPayload = 1,
         .replyStart = {0xC1, 0x01, 0x00},
         .expected = {0xC1, 0x01, 0x00}},
        {.name = "area sizes: the first entry is written even with id 0",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // An id of 0 ends the list from the second entry on, so a list that is not empty
                 // sends at least 6 bytes.
                 const ThermometerAreaSize entries[] = {{0, 7}, {0, 8}};
                 return c.WriteAreaSizes(e, entries);
             },
         .request = {0xC0, 0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00},
         .waitItem = 19,
         .replyPayload = 1,
         .replyStart = {0xC1, 0x01, 0x00},
         .expected = {0xC1, 0x01, 0x00}},
        {.name = "area table: a variable reply of at least 18 bytes",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestAreaTable(e); },
         .request = {0xC2, 0x00, 0x00},
         .waitItem = 14,
         .replyPayload = 18,
         .replyStart = {0xC3, 0x12, 0x00},
         .expected = {0xC3},
         .flags = 0x0300,
         .descriptor = 0x2108},
        {.name = "command 0xC4: a variable reply of at least 2 bytes",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestCommandC4(e); },
         .request = {0xC4, 0x00, 0x00},
         .waitItem = 15,
         .replyPayload = 2,
         .replyStart = {0xC5, 0x02, 0x00},
         .expected = {0xC5},
         .flags = 0x0300,
         .descriptor = 0x2108},
        {.name = "open the update of areas 1, 3, 2",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // The ids go out as single bytes in the order given and are not sorted.
                 const uint8_t ids[] = {1, 3, 2};
                 return c.BeginAreaUpdate(e, ids);
             },
         .request = {0xD0, 0x03, 0x00, 0x01, 0x03, 0x02},
         .waitItem = 10,
         .replyPayload = 1,
         .replyStart = {0xD1, 0x01, 0x00},
         .expected = {0xD1, 0x01, 0x00},
         .regionLength = 3},
        {.name = "close the update of areas 2, 3, 1 with a database of 10000 bytes",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // The size does not appear in the message. It shows up in the extra wait alone,
                 // here 1780.
                 const uint8_t ids[] = {2, 3, 1};
                 return c.EndAreaUpdate(e, ids, 10000);
             },
         .request = {0xD6, 0x03, 0x00, 0x02, 0x03, 0x01},
         .waitItem = 9,
         .replyPayload = 1,
         .replyStart = {0xD7, 0x01, 0x00},
         .expected = {0xD7, 0x01, 0x00},
         .regionLength = 3,
         .extraWait = 1780},
        {.name = "close the update of area 2 alone, the list cut at its 0, an empty database",
         .build =
             [](ThermometerCommands& c, DeviceRequest& e) {
                 // The list ends before the 0, so the 5 behind it is not sent, and both the length
                 // and the region length are 1.
                 const uint8_t ids[] = {2, 0, 5};
                 return c.EndAreaUpdate(e, ids, 0);
             },
         .request = {0xD6, 0x01, 0x00, 0x02},
         .waitItem = 9,
         .replyPayload = 1,
         .replyStart = {0xD7, 0x01, 0x00},
         .expected = {0xD7, 0x01, 0x00},
         .regionLength = 1,
         .extraWait = 400},
        {.name = "write 3 bytes at 16 of area 3",
         .build = [](ThermometerCommands& c,
                     DeviceRequest& e) { return c.WriteMemory(e, 3, 16, sizeof kWriteData, kWriteData); },
         .request = {0xD2, 0x0B, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         .waitItem = 12,
         .replyPayload = 1,
         .replyStart = {0xD3, 0x01, 0x00},
         .expected = {0xD3, 0x01, 0x00},
         .areaKind = 4,
         .address = 16,
         .regionLength = 3,
         .prefixLengths = 0x0803,
         .replyAddress = 16},
        {.name = "read 13 bytes at 0 of area 1",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadMemory(e, 1, 0, 13); },
         .request = {0xD4, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00},
         .waitItem = 11,
         .replyPayload = 21,
         .replyStart = {0xD5, 0x15, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00},
         .expected = {0xD5, 0x15, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00},
         .areaKind = 3,
         .address = 0,
         .regionLength = 13,
         .prefixLengths = 0x0803,
         .replyAddress = 0,
         .replyRegion = 13},
        {.name = "read 300 bytes at 0x01020304 of area 2: P above 255",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadMemory(e, 2, 0x01020304, 300); },
         .request = {0xD4, 0x08, 0x00, 0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x01},
         .waitItem = 11,
         .replyPayload = 308,
         .replyStart = {0xD5, 0x34, 0x01, 0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x01},
         .expected = {0xD5, 0x34, 0x01, 0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x01},
         .areaKind = 1,
         .address = 0x01020304,
         .regionLength = 300,
         .prefixLengths = 0x0803,
         .replyAddress = 0x01020304,
         .replyRegion = 300},
        {.name = "read of an area without a selector of its own stays keyed",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadMemory(e, 9, 4, 1); },
         .request = {0xD4, 0x08, 0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00},
         .waitItem = 11,
         .replyPayload = 9,
         .replyStart = {0xD5, 0x09, 0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00},
         .expected = {0xD5, 0x09, 0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00},
         .areaKind = 2,
         .address = 4,
         .regionLength = 1,
         .prefixLengths = 0x0803,
         .replyAddress = 5,
         .replyRegion = 1},
        {.name = "command 0xE2 reads and echoes its parameters",
         .build = [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadCommandE2(e, 5, 6, 0x10, 4); },
         .request = {0xE2, 0x08, 0x00, 0x05, 0x06, 0x10, 0x00, 0x00, 0x00, 0x04, 0x00},
         .waitItem = 16,
         .replyPayload = 12,
         .replyStart = {0xE3, 0x0C, 0x00, 0x05, 0x06, 0x10, 0x00, 0x00, 0x00, 0x04, 0x00},
         .expected = {0xE3, 0x0C, 0x00, 0x05, 0x06, 0x10, 0x00, 0x00, 0x00, 0x04, 0x00},
         .regionLength = 4,
         .prefixLengths = 0x0803,
         .replyRegion = 4},
        {.name = "command 0xE4 writes",
         .build = [](ThermometerCommands& c,
                     DeviceRequest& e) { return c.WriteCommandE4(e, 1, 2, 0, sizeof kE4Data, kE4Data); },
         .request = {0xE4, 0x0A, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x11, 0x22},
         .waitItem = 17,
         .replyPayload = 1,
         .replyStart = {0xE5, 0x01, 0x00},
         .expected = {0xE5, 0x01, 0x00},
         .regionLength = 2,
         .prefixLengths = 0x0803},
    };
}

// Compares the fields that a build sets alike in the reply, the request and the expected reply.
// Fields that differ between them, such as address and region length, are checked by the caller.
void ExpectCommonHeader(const ByteBuffer& block, const Case& c) {
    EXPECT_EQ(block.exchangeSelector, 7);
    EXPECT_EQ(block.replyChecksumType, 7);
    EXPECT_EQ(block.prefixLengths, c.prefixLengths);
    EXPECT_EQ(block.flags, c.flags);
    EXPECT_EQ(block.replyLengthDescriptor, c.descriptor);
    EXPECT_EQ(block.exchangeParameter, c.exchangeParameter);
    EXPECT_EQ(block.replyOptions, c.replyOptions);
    EXPECT_EQ(block.extraWait, c.extraWait);
    // Guards the read of the first wait item. In a helper function a failed ASSERT returns from
    // the helper only, so the calling test goes on with its other checks.
    ASSERT_EQ(block.itemCount, 1);
    EXPECT_EQ(block.waitItems[0], c.waitItem);
}

TEST(ThermometerCommands, EveryBuilderLaysDownItsRequestReplyAndExpectedReply) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new connection for each case starts without an error, so the check of the error code
        // below speaks for this build alone.
        ScopedConnection connection;
        ThermometerCommands commands(connection.get());
        Exchange exchange;
        ASSERT_TRUE(c.build(commands, exchange.record));
        EXPECT_EQ(connection->errorCode, 0u);

        const ByteBuffer& request = exchange.request;
        EXPECT_EQ(Data(request), c.request);
        EXPECT_EQ(request.areaKind, c.areaKind);
        // By default the address is the command's code, the first byte of the message: 0xA0 for
        // the identity request.
        EXPECT_EQ(request.address, c.address < 0 ? int64_t{c.request[0]} : c.address);
        EXPECT_EQ(request.regionLength, c.regionLength < 0 ? static_cast<int64_t>(c.request.size()) : c.regionLength);
        // Framing later adds 5 bytes: the lead byte and the 16-bit link word in front, the 16-bit
        // checksum behind.
        EXPECT_GE(request.Capacity(), c.request.size() + 5) << "room for the front and the checksum";
        ExpectCommonHeader(request, c);

        const ByteBuffer& reply = exchange.reply;
        // Ends the test on a mismatch, because the comparison of the first bytes below reads from
        // this buffer and needs them to be there.
        ASSERT_EQ(reply.Length(), c.replyPayload + 3);
        // The 3 bytes of code and length plus the 5 of the frame, so that a whole framed reply
        // fits: 72 bytes for the identity reply with P = 64.
        EXPECT_GE(reply.Capacity(), c.replyPayload + 8);
        EXPECT_EQ(Bytes(reply.Data(), reply.Data() + c.replyStart.size()), c.replyStart);
        EXPECT_EQ(reply.areaKind, c.areaKind);
        // A reply code is the request code plus one, so 0xA0 is answered by 0xA1.
        EXPECT_EQ(reply.address, c.replyAddress < 0 ? int64_t{c.request[0]} + 1 : c.replyAddress);
        EXPECT_EQ(reply.regionLength, c.replyRegion < 0 ? int64_t{c.replyPayload} : c.replyRegion);
        ExpectCommonHeader(reply, c);

        EXPECT_EQ(Data(exchange.expected), c.expected);
        ExpectCommonHeader(exchange.expected, c);
    }
}

// The settings 0xA4 writes are the configuration block the instrument answers 0xA2 with, so read back
// through the model's items of that block (4 display mode, 17, 31, 34 and 22 the switches, 30 the scale)
// they are what was written: the builder keeps its flag bits where the item table reads them.
TEST(ThermometerCommands, WrittenSettingsReadBackThroughTheModelsItems) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint16_t scale;
    };
    // Bits 0 and 1 are the display mode, and bits 2 to 5 the four switches in the order 17, 31,
    // 34, 22. So 0x15 is mode 1 with items 17 and 34 set, and 0x28 is mode 0 with items 31 and 22
    // set.
    const Case cases[] = {{"every flag, Fahrenheit", 0x3F, 2},
                          {"display mode 2 alone, Celsius", 0x02, 1},
                          {"display mode 1, the first and third switch", 0x15, 1},
                          {"the second and fourth switch, Fahrenheit", 0x28, 2},
                          {"nothing set, an unknown scale counts as Celsius", 0x00, 8}};
    ScopedConnection connection;
    Type7Model model(connection.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange exchange;
        ThermometerCommands commands(connection.get());
        ThermometerSettings settings;
        settings.flags = c.flags;
        settings.scale = c.scale;
        ASSERT_TRUE(commands.WriteConfiguration(exchange.record, settings, "Text"));

        // The request as the configuration reply: code 0xA3, the same L and payload.
        ByteBuffer block;
        // Works on a copy, which is then relabelled as a reply. Request and reply share the layout
        // behind the code byte, so the payload needs no change.
        ASSERT_TRUE(block.Assign(exchange.request));
        // Kind, address and code byte are changed together, so that the header and the first byte
        // both describe a 0xA3 reply.
        block.areaKind = kType7ReplyKind;
        block.address = 0xA3;
        block.Data()[0] = 0xA3;
        const auto read = [&](uint32_t item) {
            char out[kType7ItemTextCapacity] = {};
            EXPECT_EQ(model.FormatItem(out, block, item, 0), 1u) << "item " << item;
            uint32_t value = 0;
            // Items 4 and 30 are 16-bit values and the others 32-bit ones. The value starts at 0
            // and the shorter copy fills its low half, which relies on a little-endian machine.
            std::memcpy(&value, out, item == 4 || item == 30 ? 2 : 4);
            return value;
        };
        EXPECT_EQ(read(4), c.flags & 0x03u);
        // For flags 0x15 the four shifts leave 1, 0, 1 and 0, which are the first and third
        // switch.
        EXPECT_EQ(read(17), (c.flags >> 2) & 1u);
        EXPECT_EQ(read(31), (c.flags >> 3) & 1u);
        EXPECT_EQ(read(34), (c.flags >> 4) & 1u);
        EXPECT_EQ(read(22), (c.flags >> 5) & 1u);
        // Any scale other than 2 reads back as 1. The last case writes 8 to show it.
        EXPECT_EQ(read(30), c.scale == 2 ? 2u : 1u);
    }
}

TEST(ThermometerCommands, TheExpectedReplyMayBeMissingAndTheOtherTwoMayNot) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ScopedConnection connection;
        ThermometerCommands commands(connection.get());

        Exchange withoutExpected(false);
        EXPECT_TRUE(c.build(commands, withoutExpected.record));
        EXPECT_EQ(Data(withoutExpected.request), c.request);
        EXPECT_EQ(connection->errorCode, 0u);

        // The slot is the index in the record's buffer array, where the reply buffer comes first
        // and the request second.
        struct Missing {
            const char* what;
            int slot;
        } const missing[] = {{"reply buffer", 0}, {"request", 1}};
        for (const Missing& m : missing) {
            SCOPED_TRACE(m.what);
            // Both rounds use the same connection, so the code left by the first would otherwise
            // satisfy the check in the second.
            connection->errorCode = 0;
            Exchange exchange;
            // Clears the record's pointer only. The buffer still belongs to the exchange, which is
            // why its length can be read below.
            exchange.record.buffers[m.slot] = nullptr;
            EXPECT_FALSE(c.build(commands, exchange.record));
            EXPECT_EQ(connection->errorCode, kErrorObjectMissing);
            // The buffers that are present must stay empty as well, so the check for missing ones
            // has to come before the first write.
            EXPECT_EQ(exchange.request.Length() + exchange.reply.Length() + exchange.expected.Length(), 0u)
                << "nothing built";
        }
    }
}

// Every growth a build makes may be refused: the build then answers false with out of memory and never
// writes where it got no room (the sanitizer would stop the test).
TEST(ThermometerCommands, ARefusedGrowthFailsTheBuildAsOutOfMemory) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        int refusals = 0;
        // Moves the refusal one growth further each round until a build needs no more than it is
        // allowed. A build with 3 growths fails at 0, 1 and 2 and succeeds at 3, so each point of
        // failure is visited once.
        for (long allowed = 0;; ++allowed) {
            ScopedConnection connection;
            ThermometerCommands commands(connection.get());
            // New buffers in each round matter: reused ones would keep the room gained earlier and
            // ask for fewer growths.
            Exchange exchange;
            bool built = false;
            bool refused = false;
            {
                // The limit covers the build and nothing else. Both results are stored in
                // variables outside the block, so that the test framework can allocate freely when
                // it reports.
                RefusedReallocations refuse(allowed);
                built = c.build(commands, exchange.record);
                refused = refuse.Refused();
            }
            // No refusal means the build had all the room it asked for, so it must have succeeded
            // with the usual bytes. That ends the rounds for this case.
            if (!refused) {
                ASSERT_TRUE(built);
                EXPECT_EQ(Data(exchange.request), c.request);
                break;
            }
            SCOPED_TRACE("growths let through: " + std::to_string(allowed));
            ++refusals;
            EXPECT_FALSE(built);
            EXPECT_EQ(connection->errorCode, kErrorOutOfMemory);
            EXPECT_NE(connection->extendedError, 0u) << "the bytes asked for";
            // Bounds the loop, which otherwise ends only with a build that is not refused.
            ASSERT_LT(allowed, 16) << "a build never ends";
        }
        EXPECT_GE(refusals, 3) << "request, reply and expected reply each grow at least once";
    }
}

// A build into buffers that held a longer exchange leaves nothing of it behind the new reply's bytes.
TEST(ThermometerCommands, ReusedBuffersCarryNothingOfTheirLastExchange) {
    ScopedConnection connection;
    ThermometerCommands commands(connection.get());
    Exchange exchange;
    std::vector<uint8_t> data(200, 0xEE);
    // Leaves long buffers and the header values of a memory command behind: area kind 3 and prefix
    // lengths 0x0803.
    ASSERT_TRUE(commands.WriteMemory(exchange.record, 1, 0, 200, data.data()));
    // The length is raised to the full capacity before the fill, so that old bytes also lie beyond
    // the 15 bytes the next reply takes.
    exchange.reply.SetLength(exchange.reply.Capacity());
    exchange.reply.Fill(0xEE, exchange.reply.Capacity(), 0);

    ASSERT_TRUE(commands.RequestLinkStatus(exchange.record));
    EXPECT_EQ(Data(exchange.request), (Bytes{0xB8, 0x00, 0x00}));
    // Code, length and twelve zeros: the payload has to be cleared, as any 0xEE left over would
    // look like data from the instrument.
    EXPECT_EQ(Data(exchange.reply), (Bytes{0xB9, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(exchange.request.areaKind, 2u);
    EXPECT_EQ(exchange.request.prefixLengths, 3);
    // Three bytes and not six: the new expected reply replaces the one from the write, which was 3
    // bytes long too, and is not appended to it.
    EXPECT_EQ(exchange.expected.Length(), 3u);
}

TEST(ThermometerCommands, ArgumentsThatCannotBeFramedAreRefused) {
    // One byte over the limit. The length field has 16 bits and also counts the 8 parameter bytes,
    // which leaves 65535 - 8 = 65527 for data.
    const std::vector<uint8_t> big(65528, 0x01);
    struct Refusal {
        const char* name;
        Build build;
    } const refusals[] = {
        {"a read of more than 65527 bytes",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadMemory(e, 1, 0, 65528); }},
        {"a write of more than 65527 bytes",
         [&big](ThermometerCommands& c, DeviceRequest& e) { return c.WriteMemory(e, 1, 0, 65528, big.data()); }},
        {"a write without its data",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.WriteMemory(e, 1, 0, 4, nullptr); }},
        {"an 0xE4 without its data",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.WriteCommandE4(e, 1, 2, 0, 4, nullptr); }},
        {"an 0xE2 of more than 65527 bytes",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadCommandE2(e, 1, 2, 0, 65535); }},
        {"an empty list of area sizes",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.WriteAreaSizes(e, {}); }},
        {"an empty list of areas to open",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.BeginAreaUpdate(e, {}); }},
        {"an empty list of areas to close",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.EndAreaUpdate(e, {}, 0); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ScopedConnection connection;
        ThermometerCommands commands(connection.get());
        Exchange exchange;
        EXPECT_FALSE(r.build(commands, exchange.record));
        // Tells a refused argument apart from a missing buffer or a lack of memory, which are
        // reported with codes of their own.
        EXPECT_EQ(connection->errorCode, kErrorBadArgument);
    }

    // The largest framable transfer is built: L = 65535.
    ScopedConnection connection;
    ThermometerCommands commands(connection.get());
    Exchange exchange;
    ASSERT_TRUE(commands.WriteMemory(exchange.record, 1, 0, 65527, big.data()));
    // The length field counts what follows it, so the whole message is 65535 + 3 bytes, and both
    // length bytes are 0xFF.
    EXPECT_EQ(exchange.request.Length(), 65538u);
    EXPECT_EQ(exchange.request.Data()[1], 0xFF);
    EXPECT_EQ(exchange.request.Data()[2], 0xFF);
    ASSERT_TRUE(commands.ReadMemory(exchange.record, 1, 0, 65527));
    // The reply to the largest read reaches the limit as well: 8 + 65527 gives 0xFFFF, and the
    // count at the end is 65527, or 0xFFF7, low byte first.
    EXPECT_EQ(Data(exchange.expected), (Bytes{0xD5, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7, 0xFF}));
}

TEST(ThermometerCommands, FailuresWithoutAConnectionGoToTheThreadsLastError) {
    ThermometerCommands commands(nullptr);
    DeviceRequest empty;
    // Cleared first, so that a code left on this thread by earlier work cannot pass for the one
    // expected here.
    platform::SetThreadLastError(0);
    EXPECT_FALSE(commands.RequestIdentity(empty));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorObjectMissing);
}

TEST(ThermometerSpeedCodes, EachRateHasItsBitAndACodeReadsAsItsHighestBit) {
    // A rate outside the list gets the code of 9600, even 57601, which is one off a known rate.
    // Rate 0 is the exception with code 0, the value the speed command leaves for the model to
    // fill in.
    struct Rate {
        uint32_t baud;
        uint8_t code;
    } const rates[] = {{1200, 0x01},  {2400, 0x02},   {4800, 0x04},   {9600, 0x08}, {19200, 0x10},
                       {38400, 0x20}, {57600, 0x40},  {115200, 0x80}, {0, 0x00},    {14400, 0x08},
                       {300, 0x08},   {128000, 0x08}, {57601, 0x08}};
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.baud);
        EXPECT_EQ(EncodeSpeedCode(r.baud), r.code);
    }
    // The highest bit set decides: 0x48 holds the bits of 57600 and 9600 and reads as 57600. An
    // empty mask reads as 9600, so rate 0 does not survive being encoded and decoded.
    struct Mask {
        uint8_t mask;
        uint32_t baud;
    } const masks[] = {{0x01, 1200},  {0x08, 9600},   {0x0F, 9600}, {0x48, 57600}, {0x10, 19200},
                       {0x30, 38400}, {0xFF, 115200}, {0x00, 9600}, {0x06, 4800}};
    for (const Mask& m : masks) {
        SCOPED_TRACE(m.mask);
        EXPECT_EQ(DecodeSpeedCode(m.mask), m.baud);
    }
}

TEST(ThermometerAreas, SelectorsNameTheirAreaKinds) {
    // Seven selectors have a kind of their own, and the numbers do not run in parallel: 1 gives 3
    // and 2 gives 1. The rows with kind 2 sit at the edges of the known values, such as 6, 239 and
    // 242.
    struct Selector {
        uint8_t area;
        uint32_t kind;
    } const selectors[] = {{1, 3},   {2, 1}, {3, 4}, {4, 6},   {5, 5},   {240, 7},
                           {241, 8}, {0, 2}, {6, 2}, {239, 2}, {242, 2}, {255, 2}};
    for (const Selector& s : selectors) {
        SCOPED_TRACE(static_cast<int>(s.area));
        EXPECT_EQ(AreaKindOfSelector(s.area), s.kind);
    }
}

// The instrument's largest reply less the 8 parameter bytes; sizes that leave no data byte move 8.
TEST(ThermometerAreas, ChunksAlwaysMoveAtLeastOneByte) {
    // Above 8 the chunk is the size less 8, so 9 leaves 1 byte and 65535 leaves 65527, the largest
    // transfer the builders accept. From 8 down the subtraction would give 0 or wrap around, and a
    // transfer loop would make no progress.
    struct Chunk {
        uint32_t transferSize;
        uint32_t chunk;
    } const chunks[] = {{0, 8}, {1, 8}, {8, 8}, {9, 1}, {16, 8}, {64, 56}, {1024, 1016}, {65535, 65527}};
    for (const Chunk& c : chunks) {
        SCOPED_TRACE(c.transferSize);
        EXPECT_EQ(MemoryChunkSize(c.transferSize), c.chunk);
    }
}

TEST(ThermometerAreas, ClosingAnUpdateWaitsLongerForALargerDatabase) {
    // The rows fit 400 plus 0.138 for each byte with the fraction dropped: 7 bytes add 0.966 and
    // change nothing, 8 add 1.104 and give 401. For 472000 the sum is 65536, one more than 16 bits
    // hold, so the wait stays at 0xFFFF instead of wrapping to 0.
    struct Wait {
        uint32_t size;
        uint16_t wait;
    } const waits[] = {{0, 400},      {7, 400},        {8, 401},         {500, 469},
                       {10000, 1780}, {471000, 65398}, {472000, 0xFFFF}, {0xFFFFFFFF, 0xFFFF}};
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.size);
        EXPECT_EQ(AreaUpdateCloseWait(w.size), w.wait);
    }
}

TEST(ThermometerFrame, TheTestsCrcIsTheStandardOne) {
    // 0x906E is the published check value of CRC-16/X.25 for these nine digits. It anchors the
    // test's own routine before the frames below rely on it.
    EXPECT_EQ(Crc16X25({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x906E);
}

TEST(ThermometerFrame, RequestsGoOutWithLeadByteLinkWordAndChecksum) {
    struct Framing {
        const char* name;
        Build build;
        uint16_t linkWord;
        Bytes wire;
    } const framings[] = {
        {"identity always carries link word 0",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestIdentity(e); },
         0x1234,
         {0x5A, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x37, 0x91}},
        {"link status carries the instrument's word",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.RequestLinkStatus(e); },
         0x1234,
         {0x5A, 0x34, 0x12, 0xB8, 0x00, 0x00, 0x76, 0xD1}},
        {"a memory read",
         [](ThermometerCommands& c, DeviceRequest& e) { return c.ReadMemory(e, 1, 0, 13); },
         0xBEEF,
         {0x5A, 0xEF, 0xBE, 0xD4, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x74, 0xBE}},
    };
    for (const Framing& f : framings) {
        SCOPED_TRACE(f.name);
        ScopedConnection connection;
        ThermometerCommands commands(connection.get());
        Exchange exchange;
        ASSERT_TRUE(f.build(commands, exchange.record));
        // Copied before framing, to be compared with what is left once the frame has been removed.
        const Bytes built = Data(exchange.request);
        // The address is kept to show that framing moves the message within its block: the 5 extra
        // bytes must fit into the room reserved by the builder.
        const uint8_t* before = exchange.request.Data();

        ASSERT_TRUE(AddRequestFrame(exchange.request, f.linkWord));
        const Bytes wire = Data(exchange.request);
        EXPECT_EQ(wire, f.wire);
        EXPECT_EQ(exchange.request.Data(), before) << "the builder reserved the room";
        // The checksum covers everything in front of it, with the lead byte and the link word
        // included.
        const Bytes covered(wire.begin(), wire.end() - 2);
        // The low byte of the checksum goes out first: the identity request ends in 0x37, 0x91 for
        // a value of 0x9137.
        EXPECT_EQ(Crc16X25(covered), wire[wire.size() - 2] | wire[wire.size() - 1] << 8);
        EXPECT_TRUE(FrameChecksumMatches(wire.data(), static_cast<uint32_t>(wire.size())));

        // Takes off 3 bytes in front and 2 behind, so the 8-byte identity frame becomes the 3-byte
        // message again.
        ASSERT_TRUE(RemoveFrame(exchange.request));
        EXPECT_EQ(Data(exchange.request), built);
    }
}

TEST(ThermometerFrame, ExpectedRepliesGetTheFrontAlone) {
    ScopedConnection connection;
    ThermometerCommands commands(connection.get());
    Exchange exchange;
    ASSERT_TRUE(commands.ReadMemory(exchange.record, 1, 0, 13));
    // Adds the lead byte and the link word, low byte first, and no checksum. An expected reply is
    // just the beginning of the real one, so its checksum cannot be known yet.
    ASSERT_TRUE(AddExpectedFront(exchange.expected, 0x0102));
    EXPECT_EQ(Data(exchange.expected),
              (Bytes{0x5A, 0x02, 0x01, 0xD5, 0x15, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00}));
    ASSERT_TRUE(RemoveFront(exchange.expected));
    EXPECT_EQ(Data(exchange.expected), (Bytes{0xD5, 0x15, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00}));
}

// The instrument answers the identity request with the word that request carried, which is always 0: the
// reply is expected with 0 too, even once the instrument's own word is known.
TEST(ThermometerFrame, TheIdentityReplyIsExpectedWithLinkWordZero) {
    ScopedConnection connection;
    ThermometerCommands commands(connection.get());
    Exchange exchange;
    ASSERT_TRUE(commands.RequestIdentity(exchange.record));
    // The word passed in is not 0, so the zeros in the result must come from the identity code
    // itself.
    ASSERT_TRUE(AddExpectedFront(exchange.expected, 0x0102));
    EXPECT_EQ(Data(exchange.expected), (Bytes{0x5A, 0x00, 0x00, 0xA1, 0x40, 0x00}));
}

TEST(ThermometerFrame, OnlyAnIntactFrameMatchesItsChecksum) {
    const Bytes good = {0x5A, 0x34, 0x12, 0xB9, 0x01, 0x00, 0x48, 0x00, 0x00};
    const uint16_t crc = Crc16X25(good);
    Bytes frame = good;
    // Appended low byte first, the order in which the frames carry it.
    frame.insert(frame.end(), {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)});
    EXPECT_TRUE(FrameChecksumMatches(frame.data(), static_cast<uint32_t>(frame.size())));

    // Flips one bit in each byte in turn, the two checksum bytes included. A CRC detects any
    // single-bit error, so none of these frames may match.
    for (size_t i = 0; i < frame.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes damaged = frame;
        damaged[i] ^= 0x01;
        EXPECT_FALSE(FrameChecksumMatches(damaged.data(), static_cast<uint32_t>(damaged.size())));
    }
    // The smallest frame has 8 bytes: 3 in front, 3 for code and length, 2 for the checksum.
    EXPECT_FALSE(FrameChecksumMatches(frame.data(), 7)) << "shorter than any frame";
    EXPECT_FALSE(FrameChecksumMatches(nullptr, 10));

    ByteBuffer tooShort;
    // The length is given explicitly because the text contains zero bytes, at which a length taken
    // from the string would stop.
    ASSERT_TRUE(tooShort.Append("\x5A\x00\x00\xA1", 4));
    EXPECT_FALSE(RemoveFrame(tooShort));
    // A refused removal leaves the buffer as it was, so a caller does not lose the bytes received
    // so far.
    EXPECT_EQ(tooShort.Length(), 4u);
    ByteBuffer empty;
    // There is no command code to frame in an empty buffer. The call answers false and adds
    // neither a front nor a checksum.
    EXPECT_FALSE(AddRequestFrame(empty, 0));
    EXPECT_EQ(empty.Length(), 0u);
}

} // namespace
} // namespace kx
