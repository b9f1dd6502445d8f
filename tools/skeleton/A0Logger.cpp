/*
 * Builds and takes apart the byte forms shared by several simulated loggers: request lengths, the
 * 13-byte status reply, memory addresses and reads, and the final answer with its log entry. The
 * functions keep no state, so a logger can call each on its own.
 */
#include "tools/skeleton/A0Logger.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace kx::tools::a0 {

size_t StatusOrStartLength(std::span<const uint8_t> p) {
    if (p.size() < 2) {
        return 0;
    }
    return p[1] < 60 ? 13 : 1;
}

Bytes StatusReply(const StatusFields& f) {
    // Rounds down before the base year too, so the seconds stay within 0 to 59: a clock of -1
    // gives minute -1, sent as FFFFFF, and second 59.
    const int64_t minutes = f.clockSeconds >= 0 ? f.clockSeconds / 60 : (f.clockSeconds - 59) / 60;
    const uint32_t count = static_cast<uint32_t>(minutes) & 0xFFFFFF;
    Bytes reply(13);
    reply[0] = kStatus;
    reply[1] = static_cast<uint8_t>(f.clockSeconds - minutes * 60);
    platform::StoreBE(&reply[2], count, 3);
    platform::StoreBE(&reply[5], f.startMinutes, 3);
    reply[8] = f.option;
    reply[9] = static_cast<uint8_t>(f.major << 4 | (f.minor & 0x0F));
    reply[10] = static_cast<uint8_t>(f.modelId << 4 | (f.statusBits & 0x0F));
    reply[11] = f.values[0];
    reply[12] = f.values[1];
    return reply;
}

uint32_t Be24(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(platform::LoadBE(bytes.subspan(at, 3).data(), 3));
}

std::optional<uint32_t> SelectByteAddress(uint8_t high, uint8_t low) {
    // The device select byte A0 with the address's 256-byte block in bits 1-3.
    if ((high & 0xF1) != 0xA0) {
        return std::nullopt;
    }
    // For example, A6 with low byte 10 hex selects block 3, address 784.
    return ((high >> 1) & 7) * 256u + low;
}

Bytes MemoryBytes(const Bytes& image, uint32_t address, size_t length) {
    // Both ends are clamped, so an address past the end gives no bytes.
    const size_t from = std::min<size_t>(address, image.size());
    const size_t to = std::min<size_t>(size_t{address} + length, image.size());
    return Bytes(image.begin() + static_cast<ptrdiff_t>(from), image.begin() + static_cast<ptrdiff_t>(to));
}

std::string Word(const char* name, uint64_t value) {
    return std::string(name) + "=" + std::to_string(value);
}

void Send(LoggerAnswer& answer, Bytes framed, const std::string& refusal, uint32_t delayMs, const ReplyFaultRule* rule,
          uint32_t waitMs) {
    answer.reply = std::move(framed);
    answer.log.fault = refusal.empty() ? "none" : "refused: " + refusal;
    answer.delayMs = delayMs;
    // A matched rule replaces a refusal in the log, and the reply must already be in place because
    // its size is passed to Take.
    if (rule) {
        answer.log.fault = DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, waitMs, answer.reply.size());
    }
}

} // namespace kx::tools::a0
