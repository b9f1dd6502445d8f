#pragma once

#include "core/base/ByteBuffer.h"

#include <cstdint>

// What a comm link counts about its exchanges. A program that sets bit 0 of the link debug flags gets the
// record after every exchange through its progress callback (code 4096, the record's address as value).
namespace kx {

enum : uint16_t {
    kLinkLastExchangeSucceeded = 0x0001,
};

enum : uint8_t {
    kLinkDebugReportStatistics = 0x01,
};

struct LinkStatistics {
    uint32_t firstAttemptSuccesses = 0;
    uint32_t highestAttempt = 0;
    uint32_t firstByteLatency = 0; // ms from the start of the last receive to its first byte
    uint32_t timeSlept = 0;        // ms spent waiting for bytes in the last receive
    uint32_t receiveElapsed = 0;   // ms the last receive took
    uint32_t receiveBudget = 0;    // the last receive's final time budget, ms
    uint32_t failures = 0;
    uint32_t exchanges = 0;
    uint32_t idleBeforeSend = 0; // ms from the previous reply to the last send; 0 when there was none
    uint16_t flags = 0;
    uint16_t reserved = 0;
    ByteBuffer lastRequest;
    ByteBuffer lastReply; // its length is what actually came

    // Zeroes the counters and empties both copies.
    void Reset();
};

// The library's debug flags; none set unless a program asks.
uint8_t LinkDebugFlags();
void SetLinkDebugFlags(uint8_t flags);

} // namespace kx
