#pragma once

#include "tools/loggers/type13/Logger13Memory.h"
#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ReplyFault.h"
#include "tools/skeleton/ScenarioBasics.h"
#include "tools/skeleton/ScenarioLine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-13/14 logger starts from (tools/loggers/type13/README-logger13.md gives the keys): the
// settings its memory is built from (Logger13Settings), the value it logs, the logging run it is in and the faults of
// its replies. Raw `area` lines (4 the configuration and table from 0, 1 the readings from 180, 3 region 3
// from 0) and `reply` lines replace what is built.
namespace kx::tools::logger13 {

// Which requests a fault rule picks: every one, reads, writes, or those whose first byte is given (86 for
// reads, 07-0E for writes of 1-8 bytes); and, optionally, only those whose bytes cover an address.
enum class RequestSort { Any, Read, Write };
struct RequestPlace {
    bool region3 = false;
    uint16_t address = 0;
};
// What a rule does besides the shared reply faults: a write stored and acknowledged with another byte, or a
// read reply whose header carries other bits (its sum made over the header as sent).
enum class OwnFaultKind { None, Acknowledge, HeaderBits };

struct RequestFault {
    RequestSort sort = RequestSort::Any;
    std::optional<uint8_t> firstByte;
    std::optional<RequestPlace> at;
    uint32_t from = 1;
    bool onward = true;
    ReplyFault fault; // the shared fault, when own is None
    OwnFaultKind own = OwnFaultKind::None;
    uint8_t value = 0; // the acknowledgement byte, or the header's bits
};
// The rule as a fault-on line writes it after the key ("write @3:164 2 refuse 1").
std::string RequestFaultText(const RequestFault& fault);
// Reads the rest of a fault-on line, after the key; throws ScenarioError.
RequestFault ReadRequestFault(ScenarioLine& line);
// A shared fault rule (`fault` lines, LoggerPeer::AddFault) picks requests by their first byte.
RequestFault FromReplyFaultRule(const ReplyFaultRule& rule);

struct Logger13Scenario : ScenarioBasics {
    Logger13Scenario() { startRate = 2400; }

    Logger13Settings memory;
    uint8_t type = 13;    // 13 (variant 0) or 14 (variant 1-15)
    uint8_t current = 88; // the raw count a running logger logs
    // Whether a run the status byte says is in progress (bit 1) logs by itself at the interval: from the start
    // (item 29) with item 24 readings taken, or from `runSince` with `runCount` taken.
    bool logging = false;
    std::optional<CalendarDate> runSince;
    uint32_t runCount = 0;
    // A run armed by the control register that starts then.
    std::optional<CalendarDate> armed;
    // Every fault rule, `fault` and `fault-on` lines in the order given.
    std::vector<RequestFault> requestFaults;
};

std::optional<Logger13Scenario> ReadLogger13Scenario(std::string_view text, std::string& error);
std::string WriteLogger13Scenario(const Logger13Scenario& scenario);

} // namespace kx::tools::logger13
