/*
 * Joins the thermometer to the shared peer: it hands over a new instrument at construction, then
 * translates general log entries into thermometer ones and gives out copies of the instrument or
 * its state.
 */
#include "tools/thermometer/ThermometerPeer.h"

#include "platform/ByteOrder.h"

#include <cstdio>
#include <memory>

namespace kx::tools {

// The instrument's clock starts at construction, not at Start, in milliseconds cut down from the
// monotonic microseconds.
ThermometerPeer::ThermometerPeer(const ThermometerScenario& scenario, ThermometerPeerOptions options)
    : peer_(std::make_unique<ThermometerInstrument>(scenario, MonotonicMicros() / 1000), options) {}

void ThermometerPeer::SetLogSink(std::function<void(const ThermometerLogEntry&)> sink) {
    peer_.SetLogSink([sink = std::move(sink)](const RequestLogEntry& entry) { sink(ThermometerLogEntryOf(entry)); });
}

std::vector<ThermometerLogEntry> ThermometerPeer::Log() const {
    std::vector<ThermometerLogEntry> log;
    for (const RequestLogEntry& entry : peer_.Log()) {
        log.push_back(ThermometerLogEntryOf(entry));
    }
    return log;
}

// The lambda returns by value, so the copy is made inside the WithLogger call and the caller gets
// no reference to the live instrument. The cast holds because the constructor put a
// ThermometerInstrument there.
ThermometerInstrument ThermometerPeer::Instrument() const {
    return peer_.WithLogger(
        [](const SimulatedLogger& logger) { return static_cast<const ThermometerInstrument&>(logger); });
}

ThermometerScenario ThermometerPeer::SaveState() const {
    return peer_.WithLogger([](const SimulatedLogger& logger) {
        // Uses the same millisecond clock as the constructor, so the saved time matches the
        // running one.
        return static_cast<const ThermometerInstrument&>(logger).SaveState(MonotonicMicros() / 1000);
    });
}

ThermometerLogEntry ThermometerLogEntryOf(const RequestLogEntry& entry) {
    ThermometerLogEntry log;
    log.timeMs = entry.timeMs;
    log.command = entry.command;
    log.parameters = entry.parameters;
    // The request is a whole frame: the link word follows the lead byte.
    log.linkWord = entry.request.size() >= 3 ? platform::LoadLE16(&entry.request[1]) : 0;
    log.rate = entry.rate;
    log.portRate = entry.portRate;
    log.replyLength = entry.reply.size();
    log.fault = entry.fault;
    return log;
}

// Rebuilds a general entry so that the shared formatter writes the line; the link word travels as
// ready-made text, such as link=00FF.
std::string FormatThermometerLogEntry(const ThermometerLogEntry& entry, uint64_t startMs) {
    RequestLogEntry line;
    line.timeMs = entry.timeMs;
    line.command = entry.command;
    char words[16];
    std::snprintf(words, sizeof words, "link=%04X", entry.linkWord);
    line.words = words;
    line.parameters = entry.parameters;
    line.reply.resize(entry.replyLength); // only its length is written
    line.rate = entry.rate;
    line.portRate = entry.portRate;
    line.fault = entry.fault;
    return FormatRequestLogEntry(line, startMs);
}

} // namespace kx::tools
