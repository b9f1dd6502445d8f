#pragma once

// Where the simulated type-2 logger (tools/Logger2*) and the library's type-2 device do not yet speak the
// same wire, bridged between them so that the readings download can be run whole: a range read (E1) from
// version 3. The device addresses the readings memory in bits (four-byte start
//     and end bit, 960 bits at most) and takes the bytes that hold them; the simulator reads the addresses as
//     bytes. The adapter hands the simulator the byte range (the start bit's byte, as many bytes as the bits
//     take) and gives the reply the device's bit addresses back.
// The simulator's own memory and checksums are untouched: the adapter only reframes. Remove it once the
// simulator answers so itself.
#include "tools/SimulatedLogger.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

class Logger2WireAdapter : public tools::SimulatedLogger {
public:
    explicit Logger2WireAdapter(std::unique_ptr<tools::SimulatedLogger> inner) : inner_(std::move(inner)) {}

    tools::FrameScan Scan(std::span<const uint8_t> heard) const override { return inner_->Scan(heard); }
    void SpoilChecksum(tools::Bytes& reply) const override { inner_->SpoilChecksum(reply); }
    uint32_t Rate() const override { return inner_->Rate(); }
    void SetRate(uint32_t rate) override { inner_->SetRate(rate); }
    void CheckIdle(uint64_t nowMs) override { inner_->CheckIdle(nowMs); }
    void AddFault(const tools::ReplyFaultRule& rule) override { inner_->AddFault(rule); }
    std::string SavedState(uint64_t nowMs) const override { return inner_->SavedState(nowMs); }

    tools::LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override {
        constexpr uint8_t kRangeRead = 0xE1;
        if (request.size() >= 4 + 8 + 1 && request[2] == kRangeRead && request[3] == 8) {
            const bool sum = request.size() == 4 + 8 + 2;
            const uint32_t firstBit = BigEndian(request.subspan(4, 4));
            const uint32_t lastBit = BigEndian(request.subspan(8, 4));
            const uint32_t bytes = (lastBit - firstBit + 1 + 7) / 8;
            tools::Bytes payload;
            PutBigEndian(payload, firstBit / 8);
            PutBigEndian(payload, firstBit / 8 + bytes - 1);
            tools::LoggerAnswer answer = inner_->Respond(Frame(kRangeRead, payload, sum), nowMs);
            if (answer.reply.size() >= 4 + 8) {
                // The device's own addresses go back in the echo.
                std::copy(request.begin() + 4, request.begin() + 12, answer.reply.begin() + 4);
                Reframe(answer.reply, sum);
            }
            return answer;
        }
        return inner_->Respond(request, nowMs);
    }

private:
    static uint32_t BigEndian(std::span<const uint8_t> bytes) {
        uint32_t value = 0;
        for (const uint8_t b : bytes) {
            value = value << 8 | b;
        }
        return value;
    }
    static void PutBigEndian(tools::Bytes& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    static uint8_t Xor(std::span<const uint8_t> bytes) {
        uint8_t x = 0;
        for (const uint8_t b : bytes) {
            x ^= b;
        }
        return x;
    }
    static uint8_t Sum(std::span<const uint8_t> bytes) {
        uint8_t s = 0;
        for (const uint8_t b : bytes) {
            s = static_cast<uint8_t>(s + b);
        }
        return s;
    }
    // 02 01 command n payload XOR [sum]
    static tools::Bytes Frame(uint8_t command, const tools::Bytes& payload, bool sum) {
        tools::Bytes frame{0x02, 0x01, command, static_cast<uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(Xor(payload));
        if (sum) {
            frame.push_back(Sum(frame));
        }
        return frame;
    }
    // The payload check and the frame sum of a reply whose payload changed.
    static void Reframe(tools::Bytes& reply, bool sum) {
        const size_t n = reply[3];
        if (reply.size() < 4 + n + 1) {
            return;
        }
        reply[4 + n] = Xor(std::span<const uint8_t>(reply).subspan(4, n));
        if (sum && reply.size() == 4 + n + 2) {
            reply[4 + n + 1] = Sum(std::span<const uint8_t>(reply).first(4 + n + 1));
        }
    }

    std::unique_ptr<tools::SimulatedLogger> inner_;
};

} // namespace kx::test
