// The text exports of one million thermometer checks: comma-delimited, SYLK and formatted text, each the
// whole SaveFromDevice (collection and writing) into a file. Beside them, in the same run, a Python script
// writes the same rows with csv.writer; the comma export's speed is printed as a ratio to it at the end.
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/FileStream.h"
#include "core/models/DeviceModel.h"
#include "files/SaveRecord.h"
#include "files/TextExportFactory.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Python script repeats this count as a literal in its range, so the two must change together
// or the rates compare different work.
constexpr uint32_t kChecks = 1'000'000;

// The texts hold one byte per accented letter. The second literal is split because a hex escape
// takes every hex digit after it: unsplit, the final e would be read as part of \xE9.
const char* const kProducts[] = {"Chicken, raw",
                                 ("Cr\xE8me br\xFBl\xE9"
                                  "e"),
                                 "Peas"};
// Quotes, semicolons and commas in these tables give the exporters cells that need quoting or
// escaping. One index, n % 3, picks from all four tables, so only three combinations of texts
// occur.
const char* const kProcesses[] = {"Walk-in \"cold\" room", "Kitchen; line 2", "Freezer"};
const char* const kUsers[] = {"Ann", "Jos\xE9", "Zo\xEB"};
const char* const kActions[] = {"", "Re-heat, then check again", "Moved"};

// The process id in the name keeps two runs at the same time from writing to each other's files.
std::string Scratch(const char* name) {
    return std::string(KX_BENCHMARK_SCRATCH_DIR) + "/text-export-" + std::to_string(getpid()) + "-" + name;
}

// Answers without touching its arguments: the firmware version and model name calls report success
// but write nothing, the others refuse.
class NoModel final : public kx::DeviceModel {
public:
    NoModel() : DeviceModel(nullptr) {}
    bool FormatFirmwareVersion(void*) override { return true; }
    bool DecodeImage(void*, kx::DeviceMemory&) override { return false; }
    bool BuildReadList(kx::BlockListSet&, void*) override { return false; }
    bool EncodeConfiguration(kx::BlockListSet&, void*, kx::DeviceMemory&) override { return false; }
    bool TakeIdentity(kx::ByteBuffer&) override { return false; }
    bool CompleteIdentity(kx::ByteBuffer&) override { return false; }
    bool GetItem(kx::InfoItem&, uint32_t, uint32_t) override { return false; }
    bool GetModelName(char*, uint32_t) override { return true; }
};

// Answers the thermometer's readings group with a million checks, one minute apart; the texts of the
// records point into one pool after them, as the thermometer fills a caller's buffer.
class MillionChecks final : public kx::DeviceBase {
public:
    MillionChecks() : DeviceBase(nullptr, 0) {
        model_ = std::make_unique<NoModel>();
        InstallState(std::make_unique<kx::DeviceState>(nullptr));
    }
    int32_t CreateInfoObject() override { return 0; }
    int32_t RunOperation(kx::ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return 0; }
    int32_t ReadModelBlocks(kx::ByteBuffer*, uint32_t) override { return 0; }
    int32_t GetCurrentReadings(void*, uint32_t*) override { return 0; }
    // Writes only the four bytes at offset 4, in little-endian order; the rest of the caller's
    // record stays as it was.
    int32_t GetVersionInfo(void* record, uint32_t) override {
        kx::platform::StoreLE32(static_cast<uint8_t*>(record) + 4, 7);
        return 1;
    }
    int32_t GetInfo(kx::InformationRequest*, uint32_t) override { return 1; }
    // Works in two calls: with a null buffer it reports only the size and the count, and with a
    // buffer it also fills in the records. That buffer must hold at least sizeNeeded bytes.
    int32_t GetExtendedInfo(void* request, uint32_t) override {
        auto& r = *static_cast<kx::ExtendedInfoRequest*>(request);
        size_t pool = 0;
        // The 4 is one terminating zero for each of the four texts. For i = 0 that makes 12 + 19 +
        // 3 + 0 + 4 = 38 bytes.
        for (int i = 0; i < 3; ++i) {
            pool += std::strlen(kProducts[i]) + std::strlen(kProcesses[i]) + std::strlen(kUsers[i]) +
                    std::strlen(kActions[i]) + 4;
        }
        r.sizeNeeded = static_cast<uint32_t>(kChecks * sizeof(KxReadingRecordEx) + pool);
        r.entryCount = kChecks;
        if (r.buffer == nullptr) {
            return 1;
        }
        auto* records = static_cast<KxReadingRecordEx*>(r.buffer);
        char* texts = static_cast<char*>(r.buffer) + kChecks * sizeof(KxReadingRecordEx);
        // Each of the twelve texts is stored once and shared by about a third of the records, so
        // the records' pointers hold only while the caller's buffer lives.
        char* placed[3][4];
        for (int i = 0; i < 3; ++i) {
            const char* const sources[] = {kProducts[i], kProcesses[i], kUsers[i], kActions[i]};
            for (int k = 0; k < 4; ++k) {
                placed[i][k] = texts;
                std::strcpy(texts, sources[k]);
                texts += std::strlen(sources[k]) + 1;
            }
        }
        for (uint32_t n = 0; n < kChecks; ++n) {
            KxReadingRecordEx& record = records[n];
            const int i = static_cast<int>(n % 3);
            const uint32_t minutes = n;
            // Climbs in steps of 0.1 from -20.0 to 79.9 and starts again every 1000 records. The
            // script uses the same formula.
            record.reading.temperature = -20.0 + (n % 1000) * 0.1;
            // Marks records 0, 7, 14 and so on, the same rows for which the script writes High.
            record.reading.flags = static_cast<uint16_t>(n % 7 == 0 ? 2 : 0);
            record.reading.scale = 1;
            // The month stays 1 and the day wraps after 28, so dates repeat but are always valid.
            // Record 1501 gives day 1 + 1 = 2, hour 25 % 24 = 1, minute 1 and second 1; from
            // record 525600 on the year is 2027.
            record.reading.time = {static_cast<uint16_t>(2026 + minutes / 525600),
                                   1,
                                   0,
                                   static_cast<uint16_t>(1 + minutes / 1440 % 28),
                                   static_cast<uint16_t>(minutes / 60 % 24),
                                   static_cast<uint16_t>(minutes % 60),
                                   static_cast<uint16_t>(n % 60),
                                   0};
            record.reading.productName = placed[i][0];
            record.reading.processName = placed[i][1];
            record.reading.userName = placed[i][2];
            // An empty action is passed as a null pointer, not as an empty string; this happens
            // for every third record, starting with the first.
            record.correctiveAction = placed[i][3][0] != '\0' ? placed[i][3] : nullptr;
        }
        return 1;
    }
};

// Both stay 0 until their benchmark has measured something, which is how main knows whether there
// is a ratio to print.
double commaMegabytesPerSecond = 0;
double pythonMegabytesPerSecond = 0;

uint64_t FileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// Keeps its own wall clock beside the library's timing, because the script also measures wall
// time, while the library's byte rate rests on CPU time by default.
void RunExport(benchmark::State& state, uint32_t kind, double* megabytesPerSecond) {
    MillionChecks device;
    kx::SaveRecord record{};
    record.size = kx::kSaveRecordSize;
    record.kind = kind;
    record.selection = 2;
    std::strcpy(record.datePattern, "d-MMM-yyyy");
    std::strcpy(record.timePattern, "HH:mm:ss");
    record.language = 9;
    const std::string path = Scratch("export");
    uint64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Removes the previous iteration's file before the clock starts, so each export creates
        // its file anew.
        unlink(path.c_str());
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<kx::FileStream> stream(kx::CreateTextExport(nullptr, kind, &record));
        // A failed step skips the ones after it. Close belongs to the timed work, and the size is
        // read only after it.
        const bool done = stream->Open(path.c_str(), kx::FileStream::kOpenWrite) && stream->SaveFromDevice(&device) &&
                          stream->Close();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) {
            state.SkipWithError("the export failed");
            break;
        }
        bytes += FileSize(path);
    }
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // The rate is total bytes over total seconds of all iterations, in units of 10^6 bytes. Kinds
    // without a Python counterpart pass null.
    if (megabytesPerSecond != nullptr && seconds > 0) {
        *megabytesPerSecond = bytes / seconds / 1e6;
    }
}

void CommaExport(benchmark::State& state) {
    RunExport(state, kx::kSaveKindComma, &commaMegabytesPerSecond);
}
void SylkExport(benchmark::State& state) {
    RunExport(state, kx::kSaveKindSylk, nullptr);
}
void FormattedExport(benchmark::State& state) {
    RunExport(state, kx::kSaveKindFormatted, nullptr);
}

// The same rows written by Python's csv.writer, every cell quoted as the comma export quotes it. The
// script times only the writing and prints the seconds and the bytes.
constexpr const char* kPythonScript = R"(
import csv, os, sys, time
products = ["Chicken, raw", "Cr\u00e8me br\u00fbl\u00e9e", "Peas"]
processes = ['Walk-in "cold" room', "Kitchen; line 2", "Freezer"]
users = ["Ann", "Jos\u00e9", "Zo\u00eb"]
actions = ["", "Re-heat, then check again", "Moved"]
rows = [["Date", "Time", "Product", "Process/Location", "User", "(\u00b0C) Temperature", "OK ?", "Corrective Action"]]
for n in range(1000000):
    i = n % 3
    rows.append(["%d-Jan-%d" % (1 + n // 1440 % 28, 2026 + n // 525600), "%02d:%02d:%02d" % (n // 60 % 24, n % 60, n % 60),
                 products[i], processes[i], users[i], "%.1f" % (-20.0 + (n % 1000) * 0.1),
                 "High" if n % 7 == 0 else "Ok", actions[i]])
start = time.perf_counter()
with open(sys.argv[1], "w", newline="", encoding="utf-8-sig") as out:
    csv.writer(out, quoting=csv.QUOTE_ALL).writerows(rows)
seconds = time.perf_counter() - start
print(seconds, os.path.getsize(sys.argv[1]))
)";

void PythonCsvWriter(benchmark::State& state) {
    const std::string script = Scratch("writer.py");
    const std::string path = Scratch("python.csv");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before python3 reads it.
    std::ofstream(script) << kPythonScript;
    double seconds = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        FILE* pipe = popen(("python3 '" + script + "' '" + path + "'").c_str(), "r");
        double runSeconds = 0;
        unsigned long long runBytes = 0;
        // popen succeeds even where python3 is missing, since it only starts a shell; the check
        // for two parsed values is what catches that.
        const bool read = pipe != nullptr && std::fscanf(pipe, "%lf %llu", &runSeconds, &runBytes) == 2;
        if (pipe != nullptr) {
            pclose(pipe);
        }
        if (!read) {
            state.SkipWithError("python3 did not run the writer");
            break;
        }
        // Reports the script's own figure, leaving out interpreter start and the building of the
        // rows.
        state.SetIterationTime(runSeconds);
        seconds += runSeconds;
        bytes += runBytes;
    }
    unlink(script.c_str());
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (seconds > 0) {
        pythonMegabytesPerSecond = bytes / seconds / 1e6;
    }
}

BENCHMARK(CommaExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SylkExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FormattedExport)->Unit(benchmark::kMillisecond)->Iterations(3);
// UseManualTime makes the library take the time from SetIterationTime instead of its own clock.
BENCHMARK(PythonCsvWriter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reached only after the benchmarks have filled both rates; a filter that leaves one out
    // suppresses the line and avoids dividing by zero.
    if (commaMegabytesPerSecond > 0 && pythonMegabytesPerSecond > 0) {
        std::printf("comma export %.1f MB/s, Python csv.writer %.1f MB/s: %.1f times as fast\n",
                    commaMegabytesPerSecond, pythonMegabytesPerSecond,
                    commaMegabytesPerSecond / pythonMegabytesPerSecond);
    }
    return 0;
}
