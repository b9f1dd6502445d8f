// A full type-1 logger downloaded as a program downloads it: the library loaded by name, a serial connection to
// the simulated logger (kx-logger1) running as its own process with pacing on, then identification, the about
// record, the information records and both channels' readings (with their times, record kind 2). The logger
// is a generation-4 logger with a sensor and a counter whose memory word is 0xB000 (49152 bytes of memory,
// 45056 of readings), written round its ring more than once.
//
// Reported per run:
//   wall_s             the whole download;
//   baseline_s         a lower bound no download can beat: the memory the download must read, each byte once, on
//                      the wire at the rate in force (ten bit times each), from the memory reads of the
//                      simulator's request log (LoggerDownloadTiming.h);
//   memory_bytes, memory_read_factor
//                      those bytes, and the bytes the memory reads asked for over them (1: nothing read twice);
//   wire_s, line_s     every byte both ways at the rate in force; and with the request bytes no faster than the
//                      comm profile's pacing lets them go;
//   profile_s          what the comm profile's start-up, pre-message and post-message pauses would add to line_s
//                      if none of them overlapped the line: bounds nothing, shown to explain a gap;
//   wall_per_baseline, process_cpu_per_wall (all of this process's threads);
//   decode_ms          decoding the image alone: the information decode and both channels' readings out of
//                      the memory the simulator builds (mean of several runs);
//   readings           readings per channel; exchanges; bytes (both ways).
//   build/bench/benchmarks/Logger1Download_benchmark
#include "benchmarks/LoggerDownloadTiming.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tools/Logger1Instrument.h"
#include "tools/Logger1Memory.h"
#include "tools/Logger1Scenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 43;
constexpr uint16_t kChannels = 2;

// The logger: generation 4, a sensor and a counter (three bytes a row), the ring of 45056 bytes written round
// with 16000 rows, the write position (item 13) at 30000.
std::string ScenarioText() {
    return "generation 4\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
           "description \"Benchmark logger\"\nmemory-word 0xB000\nchannel 0 sensor 1\n"
           "channel 1 counter 1000 1 1 0 0\ninterval 1\nstart 2024-05-01T00:00:00\nnewest 2024-06-03T09:00:00\n"
           "wrap 30000\ngenerate 16000 4242\n";
}

// Decoding the image alone: the memory the simulator builds for the scenario and its status reply put into a
// device's read side as the read plan loads them, then the information decode and both channels' readings
// (kind 2) out of it. Milliseconds per whole decode, the mean of several.
double DecodeMs(const std::string& text, uint32_t& readings) {
    std::string error;
    const auto scenario = kx::tools::logger1::ReadLogger1Scenario(text, error);
    if (!scenario) {
        return -1;
    }
    const kx::tools::logger1::Logger1Instrument logger(*scenario, 0);
    const kx::tools::Bytes& memory = logger.Memory().Image();
    const kx::tools::Bytes status = logger.StatusPayload(0);
    const uint32_t config = kx::tools::logger1::ConfigAreaSize(scenario->generation);
    const uint32_t dataStart = logger.Memory().DataStart();

    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    double ms = -1;
    {
        std::unique_ptr<kx::DeviceBase> base = kx::DeviceBaseFactory(connection, 1);
        auto* device = dynamic_cast<kx::Type1Device*>(base.get());
        device->CreateInfoObject();
        device->CreateModel();
        auto* model = dynamic_cast<kx::Type1Model*>(device->Model());
        auto* state = dynamic_cast<kx::Type1DeviceState*>(device->State());
        kx::TransferBuffer& readSide = device->ReadSide();
        const auto store = [&](uint32_t area, uint32_t address, const uint8_t* bytes, uint32_t length) {
            kx::ByteBuffer block;
            block.areaKind = area;
            block.address = address;
            block.regionLength = length;
            block.Append(bytes, length);
            readSide.StoreBlock(block);
        };
        kx::ByteBuffer reply;
        reply.areaKind = kx::Type1Model::kAreaKeyed;
        reply.address = status[0];
        reply.regionLength = static_cast<uint32_t>(status.size());
        reply.Append(status.data(), static_cast<uint32_t>(status.size()));
        model->TakeIdentity(reply);
        readSide.StoreBlock(reply);
        store(kx::Type1Model::kAreaConfiguration, 0, memory.data(), config);
        if (dataStart != 0) {
            store(kx::Type1Model::kAreaData, dataStart, memory.data() + dataStart, 32);
        }
        // The readings area in the read plan's blocks of at most 252 bytes.
        const uint32_t ring = logger.Memory().Word();
        for (uint32_t at = 0; at < ring; at += 252) {
            store(kx::Type1Model::kAreaReadings, config + at, memory.data() + config + at,
                  std::min<uint32_t>(252, ring - at));
        }

        constexpr int kRuns = 5;
        std::vector<uint8_t> entries;
        const auto start = std::chrono::steady_clock::now();
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::vector<uint8_t>> records(kChannels, std::vector<uint8_t>(kx::kChannelRecordSize, 0));
            std::vector<void*> pointers;
            for (auto& record : records) {
                kx::platform::StoreLE32(record.data(), kx::kChannelRecordSize);
                pointers.push_back(record.data());
            }
            std::vector<uint8_t> header(kx::kDownloadRecordSize, 0);
            kx::platform::StoreLE32(header.data(), kx::kDownloadRecordSize);
            kx::InformationRequest request;
            request.state = state;
            request.download = header.data();
            request.channels = pointers.data();
            request.channelCount = kChannels;
            if (!model->DecodeImage(&request, readSide.Image())) {
                break;
            }
            readings = kx::platform::LoadLE32(header.data() + 12);
            entries.assign(size_t{readings} * 26 + 26, 0);
            const uint8_t* recordPointers[kChannels] = {records[0].data(), records[1].data()};
            for (uint32_t c = 0; c < kChannels; ++c) {
                KxReadingsRecord out{};
                out.size = sizeof out;
                out.timedScale = 1;
                out.timedEntries = entries.data();
                device->ReadingsFromImage(2, reinterpret_cast<uint8_t*>(&out), c, 0, 0xFFFFFFFFu, 0, header.data(),
                                          recordPointers, kChannels);
                benchmark::DoNotOptimize(entries.data());
            }
            ms = 0;
        }
        if (ms == 0) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    return ms;
}

void DownloadFullLogger(benchmark::State& state) {
    const std::string scenarioText = ScenarioText();
    const kx::bench::DownloadSetup setup("logger1-download", "full.scenario", scenarioText);
    if (!setup.library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(setup.library);

    for (auto _ : state) {
        uint32_t readings = 0;
        const auto download = [&]() -> std::string {
            DeviceHandle* handle = api.create();
            kx::bench::InfoRecords<kChannels, 36> records;
            const char* step = kx::bench::ConnectSerial(api, handle, kPort, 1)
                                   ? kx::bench::ReadWholeLogger(api, handle, records, readings)
                                   : "connection";
            return kx::bench::CloseAfterDownload(api, handle, step);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_LOGGER1_PROGRAM, setup.scenarioPath, setup.logPath, kPort, times,
                                     download)) {
            break;
        }
        kx::bench::ReportDownload(state, setup.library, 1, setup.logPath, times, readings);
        uint32_t decodedReadings = 0;
        state.counters["decode_ms"] = DecodeMs(scenarioText, decodedReadings);
        state.counters["decoded_readings"] = decodedReadings;
    }
}

BENCHMARK(DownloadFullLogger)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
