#pragma once

// The test's end of a simulated logger's pseudo-terminal, for the peers' tests driven by a small raw client of
// their own: the line opened at a rate, a request sent, and what comes back read until the line is quiet.
#include "platform/SerialDevice.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kx::tools::peertest {

class LoggerLineTest : public testing::Test {
protected:
    // The rate Connect opens the line at unless told.
    explicit LoggerLineTest(uint32_t rate) : rate_(rate) {}

    // Starts the peer and opens its line at the rate (closing the one opened before).
    void Connect(LoggerPeer& peer) { Connect(peer, rate_); }
    void Connect(LoggerPeer& peer, uint32_t rate) {
        device_.Close();
        peer.Start();
        ASSERT_TRUE(device_.Open(peer.DevicePath())) << device_.LastErrorText();
        platform::SerialSettings line;
        line.baudRate = rate;
        ASSERT_TRUE(device_.Configure(line));
    }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(device_.Write(bytes.data(), bytes.size()).bytes, bytes.size()) << device_.LastErrorText();
    }

    // What arrives within firstMs, and whatever follows until the line has been quiet for 150 ms.
    Bytes Heard(uint32_t firstMs = 2000) {
        Bytes bytes;
        for (uint32_t wait = firstMs; device_.WaitReadable(wait) == platform::SerialWait::Readable; wait = 150) {
            uint8_t chunk[512];
            const platform::SerialTransfer got = device_.Read(chunk, sizeof chunk);
            bytes.insert(bytes.end(), chunk, chunk + got.bytes);
            if (got.error != 0) {
                break;
            }
        }
        return bytes;
    }

    Bytes Exchange(const Bytes& request, uint32_t firstMs = 2000) {
        Send(request);
        return Heard(firstMs);
    }

    platform::SerialDevice device_;

private:
    uint32_t rate_;
};

} // namespace kx::tools::peertest
