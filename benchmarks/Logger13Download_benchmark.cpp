// A full type-13 logger downloaded as a program downloads it: the library loaded by name, a serial connection to
// the simulated logger (kx-logger13) running as its own process with pacing on at 2400 baud, then the version, the
// information records and the channel's readings with their times (record kind 2). The logger is the one of
// tools/scenarios/logger13-full-1868.txt: 1868 one-byte readings, the whole readings memory from 180 to 2047,
// read in reads of at most 8 bytes inside 8-byte pages. The logger is not running (status bit 1 clear), so no request
// waits for its minute to turn: the time measured is the exchanges' alone.
//
// The download runs several times, each against a fresh simulator. Reported:
//   runs               downloads timed;
//   exchanges, reads, writes, unanswered, bytes (both ways), readings
//                      of the last download, from the simulator's request log (every download sends the same);
//   baseline_s         a lower bound no download can beat: the memory the download must read, each byte once, on
//                      the wire at the rate in force (ten bit times each), from the memory reads of the
//                      simulator's request log (LoggerDownloadTiming.h);
//   memory_bytes, memory_read_factor
//                      those bytes, and the bytes the memory reads asked for over them (1: nothing read twice);
//   wall_per_baseline_min, wall_per_baseline_median, wall_per_baseline_max
//                      wall time over baseline_s;
//   wire_bytes_s       every byte of the log both ways, ten bit times each at the rate in force (2400 baud): a
//                      request is its parameters in the three bytes of its frame (the command, the lead A3, the
//                      sum), a reply its bytes as sent;
//   reply_wait_s       for each exchange the reply wait the comm profile of model 12 gives it (a read's wait item,
//                      a write's), as the library loads the profile;
//   wire_s             wire_bytes_s + reply_wait_s: the wire time the download is set against;
//   wall_s_min, wall_s_median, wall_s_max
//                      the download's wall time;
//   wall_per_wire_min, wall_per_wire_median, wall_per_wire_max
//                      wall time over wire_s;
//   wall_per_wire_bytes_median
//                      wall time over wire_bytes_s (the line's bytes alone);
//   gap_ms_median, gap_ms_max
//                      the idle line between a reply's last byte and the next request's first, per exchange, from
//                      the log's times (a request is logged when its last byte has crossed the paced line): what
//                      the library spends around each exchange, over all runs;
//   wake_up_gaps       of the last download's gaps, those at least as long as the profile's wake-up delay (the
//                      line opened again, its wake-up byte sent and waited after);
//   version_call_requests, info_call_requests, readings_call_requests
//                      the requests of the last download's version call (the first call on the handle: it
//                      identifies the logger too), information call and readings call;
//   process_cpu_per_wall_median
//                      this process's processor time (all its threads) over the wall time;
//   decode_cpu_ms      a readings call answered from the image alone, this thread's processor time: a device
//                      without a line holding the replies of the simulated logger (its own memory, read as the
//                      read lists read it) gives its version and then the 1868 readings: the read lists served
//                      from the image, the information and readings decodes, and the readings out of the image
//                      (mean of several runs);
//   image_decode_cpu_ms
//                      of that, the model's two decodes of the image alone (the information pass and the readings
//                      pass, mean of several runs);
//   decoded_readings   the readings the decode gave.
//   build/bench/benchmarks/Logger13Download_benchmark
#include "benchmarks/LoggerDownloadTiming.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tools/Logger13Frame.h"
#include "tools/Logger13Instrument.h"
#include "tools/Logger13Memory.h"
#include "tools/Logger13Scenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 91;
constexpr int kRuns = 5;
// The comm profile the type-13 exchanges are timed by (model 12), and its reply-wait items.
constexpr uint16_t kProfileModel = kx::Type13Model::kExchangeSelector;
// The record sizes of a type-13 information read: the timing (option) record and the family's record.
constexpr uint32_t kTimingSize = 106;
constexpr uint32_t kDisplaySize = 34;
// The bytes of one reading in record kind 2.
constexpr uint32_t kTimedEntry = 26;
constexpr uint32_t kReadings = kx::Type13Model::kReadingsLength;

// What the simulator's request log shows of one download's line.
struct LineFigures {
    uint32_t exchanges = 0;
    uint32_t reads = 0;
    uint32_t writes = 0;
    uint32_t unanswered = 0;
    uint64_t bytes = 0;
    double byteSeconds = 0; // every byte both ways
    double waitSeconds = 0; // the profile's reply wait of every exchange
    std::vector<double> gapsMs;
    uint32_t wakeUpGaps = 0; // gaps at least as long as the profile's wake-up delay
};

// One line of the log: "MS CMD request=read|write region=R address=A length=L rate=R port=P reply=N
// parameters=HEX fault=...".
LineFigures ReadLine(const std::string& logPath, const KxCommProfile& profile) {
    LineFigures line;
    std::ifstream log(logPath);
    bool havePrevious = false;
    double previousMs = 0;
    double previousReplySeconds = 0;
    for (std::string text; std::getline(log, text);) {
        unsigned long long ms = 0;
        unsigned command = 0;
        unsigned rate = 0;
        size_t reply = 0;
        const char* rateAt = std::strstr(text.c_str(), " rate=");
        const char* replyAt = std::strstr(text.c_str(), " reply=");
        const char* parametersAt = std::strstr(text.c_str(), " parameters=");
        if (std::sscanf(text.c_str(), "%llu %x", &ms, &command) != 2 || rateAt == nullptr || replyAt == nullptr ||
            parametersAt == nullptr || std::sscanf(rateAt, " rate=%u", &rate) != 1 ||
            std::sscanf(replyAt, " reply=%zu", &reply) != 1 || rate == 0) {
            continue;
        }
        const char* hex = parametersAt + std::strlen(" parameters=");
        const size_t digits = std::strcspn(hex, " ");
        const size_t payload = (digits == 1 && hex[0] == '-') ? 0 : digits / 2;
        const size_t request = kx::bench::kSumFrameBytes + payload;
        const double byteSeconds = 10.0 / rate;
        const bool write = std::strstr(text.c_str(), " request=write") != nullptr;
        const int16_t item = write ? kx::Type13Model::kWriteWaitItem : kx::Type13Model::kReadWaitItem;
        ++line.exchanges;
        ++(write ? line.writes : line.reads);
        line.unanswered += reply == 0 ? 1 : 0;
        line.bytes += request + reply;
        line.byteSeconds += static_cast<double>(request + reply) * byteSeconds;
        line.waitSeconds += profile.tx2RxDelay[item] / 1000.0;
        // The request is logged when its last byte has come: its first went out request - 1 byte times before,
        // the previous reply's last left reply byte times after that request was logged.
        const double requestStartMs = static_cast<double>(ms) - static_cast<double>(request) * byteSeconds * 1000.0;
        if (havePrevious) {
            const double gap = std::max(0.0, requestStartMs - (previousMs + previousReplySeconds * 1000.0));
            line.gapsMs.push_back(gap);
            line.wakeUpGaps += profile.wakeUpDelay != 0 && gap >= profile.wakeUpDelay ? 1 : 0;
        }
        havePrevious = true;
        previousMs = static_cast<double>(ms);
        previousReplySeconds = static_cast<double>(reply) * byteSeconds;
    }
    return line;
}

// The block a read of the simulated logger lands in on a live line: the reply's header byte in front of the
// data (its sum taken off), for the region and address read.
kx::ByteBuffer ReplyBlock(kx::tools::logger13::Logger13Instrument& logger, uint32_t region, uint16_t address,
                          uint8_t length) {
    const bool region3 = region == kx::Type13Model::kRegionRegisters;
    const kx::tools::LoggerAnswer answer =
        logger.Respond(kx::tools::logger13::ReadRequest(region3, address, length), 0);
    kx::ByteBuffer block;
    block.areaKind = region;
    block.address = address;
    block.regionLength = length;
    if (answer.reply.size() == size_t{length} + 2) {
        block.Append(answer.reply.data(), length + 1);
        block.prefixLengths = 1;
    }
    return block;
}

struct DecodeFigures {
    double cpuMs = -1;
    double imageCpuMs = -1;
    uint32_t readings = 0;
};

// Decoding the image alone. A device without a line is given the replies of the simulated logger to every read
// a readings call makes (the identity and clock blocks, the configuration, the readings memory in reads inside
// 8-byte pages), as a live read leaves them; then it gives its version, and the readings call is timed.
DecodeFigures Decode(const std::string& text) {
    DecodeFigures figures;
    std::string error;
    const auto scenario = kx::tools::logger13::ReadLogger13Scenario(text, error);
    if (!scenario) {
        return figures;
    }
    kx::tools::logger13::Logger13Instrument logger(*scenario, 0);

    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<kx::DeviceBase> made = kx::DeviceBaseFactory(connection, 13);
        auto* device = dynamic_cast<kx::Type13Device*>(made.get());
        if (device == nullptr || device->CreateInfoObject() != 1 || device->CreateModel() != 1) {
            kx::ConnectionRecord::Destroy(connection);
            return figures;
        }
        auto* model = dynamic_cast<kx::Type13Model*>(device->Model());
        std::vector<kx::ByteBuffer> blocks;
        blocks.push_back(ReplyBlock(logger, kx::Type13Model::kRegionRegisters, kx::Type13Model::kIdentityAddress, 8));
        blocks.push_back(ReplyBlock(logger, kx::Type13Model::kRegionRegisters, kx::Type13Model::kClockAddress, 8));
        for (uint16_t at = 0; at < kx::Type13Model::kConfigLength; at += 8) {
            blocks.push_back(ReplyBlock(logger, kx::Type13Model::kRegionConfig, at, 8));
        }
        for (uint32_t at = kx::Type13Model::kReadingsStart; at < kx::Type13Model::kMemoryEnd;) {
            const auto length = static_cast<uint8_t>(std::min(8 - at % 8, kx::Type13Model::kMemoryEnd - at));
            blocks.push_back(ReplyBlock(logger, kx::Type13Model::kRegionReadings, static_cast<uint16_t>(at), length));
            at += length;
        }
        for (kx::ByteBuffer& block : blocks) {
            if (block.Length() == 0) {
                kx::ConnectionRecord::Destroy(connection);
                return figures;
            }
            device->AddBlockToBuffers(block, 1);
        }
        if (model == nullptr || device->GetVersionInfo(nullptr, 0) != 1) {
            kx::ConnectionRecord::Destroy(connection);
            return figures;
        }

        constexpr int kDecodeRuns = 20;
        std::vector<uint8_t> entries(size_t{kReadings} * kTimedEntry);
        bool decoded = true;
        const double cpuStart = kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int run = 0; run < kDecodeRuns && decoded; ++run) {
            KxReadingsRecord record{};
            record.size = KX_READINGS_RECORD_SIZE;
            record.timedScale = 1;
            record.timedEntries = entries.data();
            decoded = device->GetReadings(2, &record, 0, 0, 0xFFFFFFFFu, 0, 0) == 1;
            benchmark::DoNotOptimize(entries.data());
            figures.readings = record.count;
        }
        if (!decoded) {
            kx::ConnectionRecord::Destroy(connection);
            return figures;
        }
        figures.cpuMs = (kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) * 1000.0 / kDecodeRuns;

        // The model's two decodes as the readings call makes them: the information pass into the clock record
        // and the channel record (every kind slot asking for Celsius), then the readings pass with the caller's
        // record as the channel's summary.
        std::vector<uint8_t> clock(kx::kDownloadRecordSize);
        std::vector<uint8_t> channel(kx::kChannelRecordSize);
        void* channels[1] = {channel.data()};
        const double imageStart = kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int run = 0; run < kDecodeRuns && decoded; ++run) {
            std::fill(clock.begin(), clock.end(), 0);
            kx::platform::StoreLE32(clock.data(), kx::kDownloadRecordSize);
            std::fill(channel.begin(), channel.end(), 0);
            kx::platform::StoreLE32(channel.data(), kx::kChannelRecordSize);
            for (uint32_t k = 0; k < kx::logger_download::kSlots; ++k) {
                kx::platform::StoreLE16(
                    channel.data() + kx::logger_download::kSlotScale + kx::logger_download::kSlotSize * k, 1);
            }
            kx::InformationRequest request;
            request.state = device->State();
            request.download = clock.data();
            request.channels = channels;
            request.channelCount = 1;
            decoded = model->DecodeImage(&request, device->ReadSide().Image());
            KxReadingsRecord out{};
            out.size = KX_READINGS_RECORD_SIZE;
            out.timedScale = 1;
            request.status = &out;
            request.statusLayout = 2;
            request.channelMask = 1;
            request.firstReading = 0;
            request.lastReading = 0xFFFFFFFFu;
            decoded = decoded && model->DecodeImage(&request, device->ReadSide().Image());
            benchmark::DoNotOptimize(clock.data());
            benchmark::DoNotOptimize(channel.data());
        }
        if (decoded) {
            figures.imageCpuMs = (kx::bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - imageStart) * 1000.0 / kDecodeRuns;
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    return figures;
}

void DownloadFullLogger(benchmark::State& state) {
    using kx::bench::Record;
    const kx::bench::ScratchFolder scratch("logger13-download");
    const std::string scenarioText = kx::bench::ScenarioFileText("logger13-full-1868.txt");
    const std::string scenarioPath = scratch.Write("full.scenario", scenarioText);

    const kx::bench::Library library(KX_LIBRARY_FILE);
    if (!library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(library);

    for (auto _ : state) {
        std::vector<double> walls;
        std::vector<double> ratios;
        std::vector<double> byteRatios;
        std::vector<double> boundRatios;
        kx::bench::MemoryBound bound;
        std::vector<double> cpuShares;
        std::vector<double> gaps;
        LineFigures last;
        uint32_t readings = 0;
        std::vector<size_t> callEnds;
        bool ok = true;
        for (int run = 0; run < kRuns && ok; ++run) {
            const std::string logPath = scratch.File("requests" + std::to_string(run) + ".log");
            readings = 0;
            // The log's length after the version call and after the information call.
            callEnds.clear();
            const auto download = [&]() -> std::string {
                DeviceHandle* handle = api.create();
                const uint32_t order[] = {13};
                const char* step = "connection";
                bool done = api.initSerial(handle, kPort, nullptr, 0) == 1 && api.setOrder(handle, order, 1) == 1;
                Record<22> versionRecord;
                step = done ? "identification" : step;
                done = done && api.versionInfo(handle, versionRecord.bytes) != 0;
                callEnds.push_back(kx::bench::LogLines(logPath));
                step = done ? "information" : step;
                Record<kx::kChannelRecordSize> channel;
                void* channelPointers[1] = {channel.bytes};
                Record<264> information;
                Record<74> memory;
                Record<56> clock;
                Record<kTimingSize> timing;
                Record<kDisplaySize> display;
                done = done && api.getInfo(handle, information.bytes, memory.bytes, clock.bytes, 1, channelPointers,
                                           timing.bytes, display.bytes, 0) != 0;
                callEnds.push_back(kx::bench::LogLines(logPath));
                std::vector<uint8_t> entries(size_t{kReadings + 1} * kTimedEntry);
                step = done ? "readings" : step;
                KxReadingsRecord record{};
                record.size = KX_READINGS_RECORD_SIZE;
                record.timedScale = 1;
                record.timedEntries = entries.data();
                done = done && api.getReadings(handle, 2, &record, 0, 0, 0xFFFFFFFFu, 0) != 0;
                readings = record.count;
                const uint32_t error = done ? 0 : (handle != nullptr ? api.lastError(handle) : 0);
                api.closeDevice(handle);
                return done ? std::string() : kx::bench::DownloadFailure(step, error);
            };
            kx::bench::DownloadTimes times;
            ok = kx::bench::TimeDownload(state, KX_LOGGER13_PROGRAM, scenarioPath, logPath, kPort, times, download);
            if (!ok) {
                break;
            }
            KxCommProfile profile{};
            KX_GET(library, GetCommProfile)(0, &profile, kProfileModel, 1, 0);
            last = ReadLine(logPath, profile);
            const double wire = last.byteSeconds + last.waitSeconds;
            walls.push_back(times.wall);
            ratios.push_back(wire > 0 ? times.wall / wire : 0);
            byteRatios.push_back(last.byteSeconds > 0 ? times.wall / last.byteSeconds : 0);
            bound = kx::bench::ReadMemoryBound(logPath);
            boundRatios.push_back(bound.seconds > 0 ? times.wall / bound.seconds : 0);
            cpuShares.push_back(times.cpu / times.wall);
            gaps.insert(gaps.end(), last.gapsMs.begin(), last.gapsMs.end());
        }
        if (!ok) {
            break;
        }
        state.counters["runs"] = kRuns;
        state.counters["exchanges"] = last.exchanges;
        state.counters["reads"] = last.reads;
        state.counters["writes"] = last.writes;
        state.counters["unanswered"] = last.unanswered;
        state.counters["bytes"] = static_cast<double>(last.bytes);
        state.counters["readings"] = readings;
        state.counters["wire_bytes_s"] = last.byteSeconds;
        state.counters["reply_wait_s"] = last.waitSeconds;
        state.counters["wire_s"] = last.byteSeconds + last.waitSeconds;
        state.counters["wall_s_min"] = *std::min_element(walls.begin(), walls.end());
        state.counters["wall_s_median"] = kx::bench::Median(walls);
        state.counters["wall_s_max"] = *std::max_element(walls.begin(), walls.end());
        state.counters["wall_per_wire_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["wall_per_wire_median"] = kx::bench::Median(ratios);
        state.counters["wall_per_wire_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["wall_per_wire_bytes_median"] = kx::bench::Median(byteRatios);
        state.counters["baseline_s"] = bound.seconds;
        state.counters["memory_bytes"] = static_cast<double>(bound.bytes);
        state.counters["memory_read_factor"] = bound.ReadFactor();
        state.counters["wall_per_baseline_min"] = *std::min_element(boundRatios.begin(), boundRatios.end());
        state.counters["wall_per_baseline_median"] = kx::bench::Median(boundRatios);
        state.counters["wall_per_baseline_max"] = *std::max_element(boundRatios.begin(), boundRatios.end());
        state.counters["gap_ms_median"] = kx::bench::Median(gaps);
        state.counters["gap_ms_max"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        state.counters["wake_up_gaps"] = last.wakeUpGaps;
        if (callEnds.size() == 2) {
            state.counters["version_call_requests"] = static_cast<double>(callEnds[0]);
            state.counters["info_call_requests"] = static_cast<double>(callEnds[1] - callEnds[0]);
            state.counters["readings_call_requests"] = static_cast<double>(last.exchanges - callEnds[1]);
        }
        state.counters["process_cpu_per_wall_median"] = kx::bench::Median(cpuShares);

        const DecodeFigures decode = Decode(scenarioText);
        state.counters["decode_cpu_ms"] = decode.cpuMs;
        state.counters["image_decode_cpu_ms"] = decode.imageCpuMs;
        state.counters["decoded_readings"] = decode.readings;
    }
}

BENCHMARK(DownloadFullLogger)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
