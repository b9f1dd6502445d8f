// 1,000 request/reply exchanges of the handheld thermometer's identity frame (8 bytes out, 72 back) with
// the simulated instrument at the far end of a pseudo-terminal, under the thermometer's own comm profile.
// Reports the wall time against the delays the profile prescribes that no exchange can overlap (start-up,
// pre- and post-message delays, the pacing between a request's bytes), and the CPU time the process and the
// link's thread used: waiting must cost next to nothing.
//   build-release/benchmarks/LinkExchange_benchmark
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/settings/CommProfile.h"
#include "link/SerialPort.h"
#include "platform/ByteOrder.h"
#include "platform/SettingsStore.h"
#include "tools/link/LinkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int16_t kModel = 7;
constexpr uint32_t kPort = 1;
constexpr int16_t kIdentityWaitItem = 23;

using Bytes = kx::tools::Bytes;

Bytes Crc(std::span<const uint8_t> covered) {
    kx::Checksum checksum(7);
    checksum.Compute(covered.data(), static_cast<uint32_t>(covered.size()));
    return Bytes(checksum.ValueBytes(), checksum.ValueBytes() + 2);
}

Bytes Frame(uint8_t code, const Bytes& payload) {
    const size_t length = payload.size();
    Bytes frame(6 + length + 2);
    frame[0] = 0x5A;
    frame[3] = code;
    kx::platform::StoreLE16(frame.data() + 4, static_cast<uint16_t>(length));
    std::copy(payload.begin(), payload.end(), frame.begin() + 6);
    const Bytes crc = Crc(std::span(frame).first(6 + length));
    std::copy(crc.begin(), crc.end(), frame.end() - 2);
    return frame;
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void ExchangeFrames(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    const std::string settings =
        std::string(KX_BENCHMARK_SCRATCH_DIR) + "/link-benchmark-settings-" + std::to_string(getpid());
    std::filesystem::create_directories(settings);
    setenv("KESTRALOGIX_CONFIG_DIR", settings.c_str(), 1);

    kx::CommProfile profile{};
    kx::DefaultCommProfile(profile, kModel, kx::kPortKindSerial);
    const Bytes request = Frame(0xA0, {});
    Bytes payload(64);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(i * 7);
    }
    const Bytes reply = Frame(0xA1, payload);

    kx::tools::FrameLayout layout{0x5A, 6, 4, 2, 2, Crc};
    kx::tools::LinkPeer peer(std::make_unique<kx::tools::ChecksummedFraming>(layout),
                             std::make_unique<kx::tools::LinkScript>(std::vector<kx::tools::LinkRule>{
                                 {request, {Bytes(reply.begin(), reply.end() - 2), 0, {}}, 0}}));
    peer.Start();
    kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", "COM1", peer.DevicePath());

    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    for (auto _ : state) {
        kx::SerialPort link(record);
        link.SetPort(kPort);
        link.SelectProfile(kModel, 0);
        kx::ByteBuffer requestBuffer;
        requestBuffer.exchangeSelector = kModel;
        requestBuffer.Append(request.data(), static_cast<uint32_t>(request.size()));
        kx::ByteBuffer replyBuffer;
        replyBuffer.exchangeSelector = kModel;
        replyBuffer.replyChecksumType = 7;
        replyBuffer.AddItem(kIdentityWaitItem, 1);
        replyBuffer.SetLength(static_cast<uint32_t>(reply.size()));
        kx::ByteBuffer expected;
        expected.Append(reply.data(), 5);

        const auto wallStart = std::chrono::steady_clock::now();
        const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        if (!link.Open()) {
            state.SkipWithError(record->errorContext);
            break;
        }
        uint32_t failed = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            link.SetAttempt(0);
            bool done = false;
            do {
                done = link.Transact({&replyBuffer, &requestBuffer, &expected});
            } while (!done && link.RetryWanted());
            failed += done ? 0 : 1;
        }
        link.Close();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double processCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        const double threadCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;

        // The yardstick counts only the waits no exchange can avoid or overlap: the start-up delay once; per
        // exchange the pre-message delay and the pacing between the request's bytes (the pause after its last
        // byte and the message constant may run while the reply comes in); between exchanges the
        // post-message delay. A pseudo-terminal moves bytes at memory speed whatever its baud rate, so
        // wire time is reported beside it but bounds nothing here.
        const double wire = frames * (request.size() + reply.size()) * 10.0 / profile.baudRate;
        const double pacing = std::max(profile.txDelay, profile.txMultiplier) * (request.size() - 1.0);
        const double prescribedMs = profile.startupDelay + frames * (profile.preMessageDelay + pacing) +
                                    (frames - 1) * profile.postMessageDelay;
        const double prescribed = prescribedMs / 1000.0;
        state.counters["failed"] = failed;
        state.counters["wall_s"] = wall;
        state.counters["wire_s"] = wire;
        state.counters["prescribed_s"] = prescribed;
        state.counters["wall_per_prescribed"] = wall / prescribed;
        state.counters["process_cpu_per_wall"] = processCpu / wall;
        state.counters["link_thread_cpu_per_wall"] = threadCpu / wall;
    }
    kx::ConnectionRecord::Destroy(record);
    peer.Stop();
    std::filesystem::remove_all(settings);
}

BENCHMARK(ExchangeFrames)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
