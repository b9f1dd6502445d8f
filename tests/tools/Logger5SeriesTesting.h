#pragma once

// What the tests of the type-5 series' simulators (kx-logger5, kx-collector11) share: a sample scenario's text,
// a read answered by the instrument with its lead, echo and CRC checked, a request exchanged with the
// instrument over a real pseudo-terminal at 9600 baud, and the program's run over its terminal.
#include "platform/SerialDevice.h"
#include "tests/tools/HexBytesTesting.h"
#include "tests/tools/LoggerProgramTesting.h"
#include "tools/loggers/type5/Logger5Frame.h"
#include "tools/loggers/type5/Logger5SeriesInstrument.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace kx::tools::seriestest {

inline std::string Sample(const char* name) {
    std::ifstream file(std::string(KX_SOURCE_DIR "/tools/") + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string At(const Bytes& bytes, size_t address, size_t length) {
    return hextest::HexOf(Bytes(bytes.begin() + static_cast<ptrdiff_t>(address),
                                bytes.begin() + static_cast<ptrdiff_t>(address + length)));
}

// The data of a read or a read of the second space: the reply's lead, echo and CRC (by `crc`, the series'
// CRC-16/KERMIT) checked.
template <typename Crc>
Bytes Read(logger5::SeriesInstrument& instrument, uint8_t command, uint32_t address, uint32_t count, Crc&& crc) {
    const Bytes reply = instrument.Respond(logger5::MemoryRequest(instrument.Lead(), command, address, count), 0).reply;
    if (reply.size() != count + 8) {
        ADD_FAILURE() << "no whole reply to the read of " << count << " at " << address << ": "
                      << hextest::HexOf(reply);
        return {};
    }
    EXPECT_EQ(reply[0], instrument.Lead());
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 6),
              Bytes({command, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                     static_cast<uint8_t>(address), static_cast<uint8_t>(count - 1)}));
    EXPECT_EQ(reply[reply.size() - 2] << 8 | reply.back(), crc(reply.data(), reply.size() - 2));
    return Bytes(reply.begin() + 6, reply.end() - 2);
}

// The far end of a LoggerPeer's pseudo-terminal, opened at 9600 baud.
class PtyClient {
public:
    testing::AssertionResult Open(const LoggerPeer& peer) {
        if (!device_.Open(peer.DevicePath())) {
            return testing::AssertionFailure() << device_.LastErrorText();
        }
        platform::SerialSettings line;
        line.baudRate = 9600;
        if (!device_.Configure(line)) {
            return testing::AssertionFailure() << "cannot set the rate 9600";
        }
        return testing::AssertionSuccess();
    }

    // The request written; the reply read until none comes for a second or the line fails.
    Bytes Exchange(const Bytes& request) {
        EXPECT_EQ(device_.Write(request.data(), request.size()).bytes, request.size());
        Bytes reply;
        while (device_.WaitReadable(1000) == platform::SerialWait::Readable) {
            uint8_t chunk[512];
            const platform::SerialTransfer got = device_.Read(chunk, sizeof chunk);
            reply.insert(reply.end(), chunk, chunk + got.bytes);
            if (got.error != 0 || got.bytes == 0) {
                break;
            }
        }
        return reply;
    }

    // Waits up to five seconds for the peer to hang up.
    void WaitForHangUp(const LoggerPeer& peer) {
        for (int i = 0; i < 50 && !peer.HungUp(); ++i) {
            device_.WaitReadable(100);
        }
    }

private:
    platform::SerialDevice device_;
};

// The program on a scenario with one raw group of eight bytes (01 08 00 00 AA BB 54 65) and the serial 52 17 03
// 98, paced at 9600 baud, requests and replies framed by `framed` (the lead byte, the body, the CRC-16/KERMIT of
// both, high byte first): the status request, a read of the configuration's first bytes, a read of the second
// space (its log's word `secondRead`), a write of 41 42 at 82, a request with a bad CRC that goes unanswered. The
// status reply carries the hardware major version `major` (minor 0), model id 2, status bits 1, 3.0 V and the
// count 1. The replies and the request log checked; `saved` the saved state's text.
template <typename Framed>
void AnswersOverThePty(const char* path, const char* folder, const std::string& scenario, uint8_t major,
                       const std::string& secondRead, Framed&& framed, std::string& saved) {
    programtest::LoggerOnPty logger(path, folder, scenario, true);
    ASSERT_TRUE(logger.Open(9600));
    test::ChildProgram& program = logger.program;
    platform::SerialDevice& device = logger.device;
    const std::pair<Bytes, size_t> exchanges[] = {
        {framed(Bytes{0x11}), 13},
        {framed(Bytes{0x22, 0, 0, 0, 3}), 12},
        {framed(Bytes{0xDD, 0, 0, 0, 7}), 16},
        {framed(Bytes{0x33, 0, 0, 82, 1, 0x41, 0x42}), 8},
    };
    std::vector<Bytes> replies;
    for (const auto& [request, length] : exchanges) {
        ASSERT_EQ(device.Write(request.data(), request.size()).bytes, request.size());
        replies.push_back(programtest::ReadReply(device, length));
    }
    // The status body (hardware major.0, model id 2, status bits 1, 60 = 3.0 V, the count 1).
    EXPECT_EQ(replies[0], framed(Bytes{0x11, major, 0, 2, 1, 60, 0, 0, 0, 1}));
    EXPECT_EQ(replies[1], framed(Bytes{0x22, 0, 0, 0, 3, 0x52, 0x17, 0x03, 0x98}));
    EXPECT_EQ(replies[2], framed(Bytes{0xDD, 0, 0, 0, 7, 0x01, 0x08, 0, 0, 0xAA, 0xBB, 0x54, 0x65}));
    EXPECT_EQ(replies[3], framed(Bytes{0x33, 0, 0, 82, 1}));
    Bytes badCrc = framed(Bytes{0x11});
    badCrc[2] ^= 0x10;
    ASSERT_EQ(device.Write(badCrc.data(), badCrc.size()).bytes, badCrc.size());
    EXPECT_EQ(device.WaitReadable(500), platform::SerialWait::TimedOut);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_THAT(programtest::ReadFile(logger.log),
                testing::MatchesRegex("[0-9]+ 11 request=status rate=9600 port=9600 reply=13 parameters=- fault=none\n"
                                      "[0-9]+ 22 request=read address=0 count=4 rate=9600 port=9600 reply=12 "
                                      "parameters=00000003 fault=none\n"
                                      "[0-9]+ DD request=" +
                                      secondRead +
                                      " address=0 count=8 rate=9600 port=9600 reply=16 "
                                      "parameters=00000007 fault=none\n"
                                      "[0-9]+ 33 request=write address=82 count=2 rate=9600 port=9600 reply=8 "
                                      "parameters=00005201 fault=none\n"
                                      "[0-9]+ 11 request=status rate=9600 port=9600 reply=0 parameters=- "
                                      "fault=bad checksum, unanswered\n"));
    saved = programtest::ReadFile(logger.saved);
}

} // namespace kx::tools::seriestest
