// A full type-4 logger downloaded as a program downloads it: the library loaded by name, a serial connection to
// the simulated logger (kx-logger4) running as its own process with pacing on at 1200 baud, then the version,
// the information records and the one channel's readings (with their times, record kind 2). The logger is the
// one of tools/scenarios/logger4-v21-full.txt: version 2.1 with the memory size word 8000, its readings region
// of 8000 bytes full (8000 readings, one byte each).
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
//   decode_ms          decoding the image alone: the information decode and the channel's readings out of the
//                      memory the simulator builds (mean of several runs);
//   readings           readings of the channel; exchanges; bytes (both ways).
//   build/bench/benchmarks/Logger4Download_benchmark
#include "benchmarks/LoggerDownloadTiming.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tools/Logger4Instrument.h"
#include "tools/Logger4Memory.h"
#include "tools/Logger4Scenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 44;
// The comm profile the type-4 exchanges are timed by.
constexpr uint16_t kProfileModel = kx::Type4Model::kExchangeSelector;
// A channel record's kind slots and the scale word in each.
constexpr uint32_t kSlotScale = 68;
constexpr uint32_t kSlotSize = 108;
constexpr uint32_t kSlots = 16;

// Decoding the image alone: the memory the simulator builds for the scenario and its identification reply put
// into a device's read side as the read list loads them, then the information decode and the channel's
// readings (kind 2) out of it. Milliseconds per whole decode, the mean of several.
double DecodeMs(const std::string& text, uint32_t& readings) {
    std::string error;
    const auto scenario = kx::tools::logger4::ReadLogger4Scenario(text, error);
    if (!scenario) {
        return -1;
    }
    const kx::tools::logger4::Logger4Instrument logger(*scenario, 0);
    const kx::tools::Bytes& memory = logger.Memory().Image();
    const kx::tools::Bytes identity = logger.IdentityPayload(0);
    const uint32_t config = logger.Memory().Config();
    const auto capacity = static_cast<uint32_t>(logger.Memory().ItemValue(26, 0).value_or(0));
    if (capacity == 0 || config + capacity > memory.size()) {
        return -1;
    }

    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    double ms = -1;
    {
        std::unique_ptr<kx::DeviceBase> base = kx::DeviceBaseFactory(connection, 4);
        auto* device = dynamic_cast<kx::Type4Device*>(base.get());
        device->CreateInfoObject();
        device->CreateModel();
        auto* model = dynamic_cast<kx::Type4Model*>(device->Model());
        auto* state = dynamic_cast<kx::Type4DeviceState*>(device->State());
        kx::TransferBuffer& readSide = device->ReadSide();
        const auto block = [](uint32_t area, uint32_t address, const uint8_t* bytes, uint32_t length) {
            kx::ByteBuffer out;
            out.areaKind = area;
            out.address = address;
            out.regionLength = length;
            out.Append(bytes, length);
            return out;
        };
        kx::ByteBuffer reply = block(kx::Type4Model::kAreaKeyed, kx::Type4Model::kCommandIdentity, identity.data(),
                                     static_cast<uint32_t>(identity.size()));
        model->TakeIdentity(reply);
        model->OnReply(reply, nullptr);
        readSide.StoreBlock(reply);
        kx::ByteBuffer configuration = block(kx::Type4Model::kAreaMemory, 0, memory.data(), config);
        model->OnReply(configuration, nullptr);
        readSide.StoreBlock(configuration);
        // The readings region in the read list's blocks of at most 252 bytes, none across an 8 KB page.
        for (uint32_t at = config; at < config + capacity;) {
            const uint32_t length =
                std::min({kx::Type4Model::kMaxBlock, kx::Type4Model::kPageSize - at % kx::Type4Model::kPageSize,
                          config + capacity - at});
            kx::ByteBuffer readingsBlock = block(kx::Type4Model::kAreaMemory, at, memory.data() + at, length);
            readSide.StoreBlock(readingsBlock);
            at += length;
        }

        constexpr int kRuns = 5;
        std::vector<uint8_t> entries;
        const auto start = std::chrono::steady_clock::now();
        for (int run = 0; run < kRuns; ++run) {
            // The channel record asks for Celsius in every kind slot, as the readings download asks for the
            // caller's unit.
            std::vector<uint8_t> channel(kx::kChannelRecordSize, 0);
            kx::platform::StoreLE32(channel.data(), kx::kChannelRecordSize);
            for (uint32_t k = 0; k < kSlots; ++k) {
                kx::platform::StoreLE16(channel.data() + kSlotScale + kSlotSize * k, 1);
            }
            void* pointers[1] = {channel.data()};
            std::vector<uint8_t> header(kx::kDownloadRecordSize, 0);
            kx::platform::StoreLE32(header.data(), kx::kDownloadRecordSize);
            kx::InformationRequest request;
            request.state = state;
            request.download = header.data();
            request.channels = pointers;
            request.channelCount = 1;
            if (!model->DecodeImage(&request, readSide.Image())) {
                break;
            }
            readings = kx::platform::LoadLE32(header.data() + 12);
            entries.assign(size_t{readings} * 26 + 26, 0);
            KxReadingsRecord out{};
            out.size = sizeof out;
            out.timedScale = 1;
            out.timedEntries = entries.data();
            if (device->ReadingsFromImage(2, reinterpret_cast<uint8_t*>(&out), 0, 0xFFFFFFFFu, 0, header.data(),
                                          channel.data()) == 0) {
                break;
            }
            readings = out.count;
            benchmark::DoNotOptimize(entries.data());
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
    using kx::bench::Record;
    const kx::bench::ScratchFolder scratch("logger4-download");
    const std::string scenarioText = kx::bench::ScenarioFileText("logger4-v21-full.txt");
    const std::string scenarioPath = scratch.Write("full.scenario", scenarioText);
    const std::string logPath = scratch.File("requests.log");

    const kx::bench::Library library(KX_LIBRARY_FILE);
    if (!library.Loaded(state)) {
        return;
    }
    const kx::bench::DownloadCalls api(library);

    for (auto _ : state) {
        uint32_t readings = 0;
        const auto download = [&]() -> std::string {
            DeviceHandle* handle = api.create();
            const uint32_t order[] = {kx::Type4Device::kDeviceType};
            const char* step = "connection";
            bool ok = api.initSerial(handle, kPort, nullptr, 0) == 1 && api.setOrder(handle, order, 1) == 1;
            Record<22> versionRecord;
            step = ok ? "identification" : step;
            ok = ok && api.versionInfo(handle, versionRecord.bytes) != 0;
            step = ok ? "information" : step;
            Record<1876> channel;
            void* channelPointers[1] = {channel.bytes};
            Record<264> information;
            Record<74> memory;
            Record<56> download;
            Record<106> timing;
            Record<36> display;
            ok = ok && api.getInfo(handle, information.bytes, memory.bytes, download.bytes, 1, channelPointers,
                                   timing.bytes, display.bytes, 0) != 0;
            const uint32_t held = kx::platform::LoadLE32(download.bytes + 12);
            std::vector<uint8_t> entries(size_t{held + 1} * 26);
            step = ok ? "readings" : step;
            if (ok) {
                KxReadingsRecord record{};
                record.size = sizeof record;
                record.timedScale = 1;
                record.timedEntries = entries.data();
                ok = api.getReadings(handle, 2, &record, 0, 0, 0xFFFFFFFFu, 0) != 0;
                readings = record.count;
            }
            const uint32_t error = ok ? 0 : (handle != nullptr ? api.lastError(handle) : 0);
            api.closeDevice(handle);
            return ok ? std::string() : kx::bench::DownloadFailure(step, error);
        };
        kx::bench::DownloadTimes times;
        if (!kx::bench::TimeDownload(state, KX_LOGGER4_PROGRAM, scenarioPath, logPath, kPort, times, download)) {
            break;
        }
        kx::bench::ReportDownload(state, library, kProfileModel, logPath, times, readings);
        uint32_t decodedReadings = 0;
        state.counters["decode_ms"] = DecodeMs(scenarioText, decodedReadings);
        state.counters["decoded_readings"] = decodedReadings;
    }
}

BENCHMARK(DownloadFullLogger)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
