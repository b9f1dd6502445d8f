#include "tools/skeleton/A5Frame.h"

namespace kx::tools::a5 {

namespace {

constexpr sumframe::ReverseFrom kReadings[] = {sumframe::kPlain, sumframe::kAfterLead};

sumframe::ReverseFrom From(bool reversed) {
    return reversed ? sumframe::kAfterLead : sumframe::kPlain;
}

} // namespace

Bytes Frame(std::span<const uint8_t> payload, bool reversed) {
    return sumframe::Frame(kLead, payload, From(reversed));
}

std::optional<Unframed> Unframe(std::span<const uint8_t> frame, bool reversed) {
    std::optional<sumframe::Unframed> read = sumframe::Unframe(kLead, frame, From(reversed));
    if (!read) {
        return std::nullopt;
    }
    return Unframed{std::move(read->payload), reversed, read->sumGood};
}

std::optional<Unframed> UnframeEitherWay(std::span<const uint8_t> frame) {
    std::optional<Unframed> plain = Unframe(frame, false);
    if (!plain || plain->sumGood) {
        return plain;
    }
    std::optional<Unframed> reversed = Unframe(frame, true);
    return reversed && reversed->sumGood ? reversed : plain;
}

std::optional<Unframed> TakeRequest(std::span<const uint8_t> frame, RequestLogEntry& log) {
    std::optional<Unframed> request = UnframeEitherWay(frame);
    if (!request || request->payload.empty()) {
        log.fault = "not a request, unanswered";
        return std::nullopt;
    }
    const Bytes& p = request->payload;
    log.command = p[0];
    log.parameters.assign(p.begin() + 1, p.end());
    if (request->reversed) {
        log.words = "reversed=1";
    }
    if (!request->sumGood) {
        log.fault = "bad checksum, unanswered";
        return std::nullopt;
    }
    return request;
}

FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf) {
    return sumframe::ScanRequest(kLead, heard, lengthOf, kReadings);
}

} // namespace kx::tools::a5
