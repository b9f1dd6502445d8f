// 100 MB through the file stream, with its running checksum, beside a plain buffered stdio transfer of
// the same bytes in the same pieces: blocks of 4 KiB, and 32-bit numbers one at a time. The stdio file gets a
// buffer as large as the stream's own (stdio's default is one 4 KiB block, a system call per block, which the
// stream would beat by design), so the plain transfer is the one to match.
#include "core/base/FileStream.h"
#include "platform/ByteOrder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A multiple of both kBlock and 4, so each loop ends exactly on the total: 25,600 blocks of 4096
// bytes or 26,214,400 numbers of 4 bytes. With any other total the last step would overshoot, and
// the rate from Finish would be slightly wrong.
constexpr size_t kTotalBytes = 100u * 1024 * 1024;
constexpr size_t kBlock = 4096;
constexpr size_t kStreamBuffer = 64 * 1024; // the file stream stages its bytes in a buffer this large

// The path is built on the first call and then shared by the whole process, so the benchmarks must
// run one after another. The process id keeps two simultaneous runs of the program apart.
const std::string& ScratchFile() {
    static const std::string path =
        std::string(KX_BENCHMARK_SCRATCH_DIR) + "/filestream-benchmark-" + std::to_string(getpid()) + ".bin";
    return path;
}

const std::vector<uint8_t>& Block() {
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> bytes(kBlock);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The cast keeps the low eight bits: indexes 0, 1 and 2 give 7, 138 and 13 (269 -
            // 256). As 131 is odd, all 256 byte values occur before the pattern repeats.
            bytes[i] = static_cast<uint8_t>(i * 131 + 7);
        }
        return bytes;
    }();
    return block;
}

// A stdio file buffered as the file stream is buffered.
std::FILE* OpenPlain(const char* mode) {
    std::FILE* file = std::fopen(ScratchFile().c_str(), mode);
    if (file != nullptr) {
        // setvbuf has to come before the first transfer on the file; the null pointer leaves the
        // allocation of the buffer to the library.
        std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
    }
    return file;
}

// Called after the timed loop, so this last removal is not measured. Five iterations count as
// 524,288,000 bytes.
void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
    unlink(ScratchFile().c_str());
}

void StreamWriteBlocks(benchmark::State& state) {
    for (auto _ : state) {
        // Removes what the preceding iteration wrote, so each one starts without a file; the first
        // finds nothing to remove, which does no harm. The plain side gets the same from mode
        // "wb", which truncates.
        unlink(ScratchFile().c_str());
        kx::FileStream stream(nullptr, nullptr, 0);
        stream.Open(ScratchFile().c_str(), kx::FileStream::kOpenRead | kx::FileStream::kOpenWrite);
        stream.RunningChecksum().Reset();
        for (size_t done = 0; done < kTotalBytes; done += kBlock) {
            stream.Write(Block().data(), kBlock);
        }
        // Using the checksum keeps the compiler from dropping the work behind it.
        benchmark::DoNotOptimize(stream.RunningChecksum().GetValue());
        // Closing belongs to the timed work, and a failure is reported as an error in place of a
        // timing.
        if (!stream.Close()) {
            state.SkipWithError("the file could not be written");
        }
    }
    Finish(state);
}

void PlainWriteBlocks(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* file = OpenPlain("wb");
        for (size_t done = 0; done < kTotalBytes; done += kBlock) {
            std::fwrite(Block().data(), 1, kBlock, file);
        }
        // Writes out what is still buffered, so it stays inside the timed loop.
        std::fclose(file);
    }
    Finish(state);
}

void StreamWriteNumbers(benchmark::State& state) {
    for (auto _ : state) {
        unlink(ScratchFile().c_str());
        kx::FileStream stream(nullptr, nullptr, 0);
        stream.Open(ScratchFile().c_str(), kx::FileStream::kOpenRead | kx::FileStream::kOpenWrite);
        stream.RunningChecksum().Reset();
        for (uint32_t value = 0; value < kTotalBytes / 4; ++value) {
            stream.WriteU32(value);
        }
        benchmark::DoNotOptimize(stream.RunningChecksum().GetValue());
        if (!stream.Close()) {
            state.SkipWithError("the file could not be written");
        }
    }
    Finish(state);
}

void PlainWriteNumbers(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* file = OpenPlain("wb");
        for (uint32_t value = 0; value < kTotalBytes / 4; ++value) {
            uint8_t bytes[4];
            // Fixes the byte order whatever the host's is: 258 is stored as 2, 1, 0, 0.
            kx::platform::StoreLE32(bytes, value);
            std::fwrite(bytes, 1, 4, file);
        }
        std::fclose(file);
    }
    Finish(state);
}

// The read benchmarks call this before their timed loop, because Finish of the preceding benchmark
// has deleted the scratch file. Both sides thus read identical contents.
void WriteInputFile() {
    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    for (size_t done = 0; done < kTotalBytes; done += kBlock) {
        std::fwrite(Block().data(), 1, kBlock, file);
    }
    std::fclose(file);
}

void StreamReadBlocks(benchmark::State& state) {
    WriteInputFile();
    // Allocated once, outside the loop, so that the allocation is not timed.
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        kx::FileStream stream(nullptr, nullptr, 0);
        stream.Open(ScratchFile().c_str(), kx::FileStream::kOpenRead);
        stream.RunningChecksum().Reset();
        for (size_t done = 0; done < kTotalBytes; done += kBlock) {
            stream.Read(block.data(), kBlock);
        }
        benchmark::DoNotOptimize(stream.RunningChecksum().GetValue());
    }
    Finish(state);
}

void PlainReadBlocks(benchmark::State& state) {
    WriteInputFile();
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        std::FILE* file = OpenPlain("rb");
        for (size_t done = 0; done < kTotalBytes; done += kBlock) {
            benchmark::DoNotOptimize(std::fread(block.data(), 1, kBlock, file));
        }
        std::fclose(file);
    }
    Finish(state);
}

void StreamReadNumbers(benchmark::State& state) {
    WriteInputFile();
    for (auto _ : state) {
        kx::FileStream stream(nullptr, nullptr, 0);
        stream.Open(ScratchFile().c_str(), kx::FileStream::kOpenRead);
        uint32_t value = 0;
        for (size_t done = 0; done < kTotalBytes; done += 4) {
            stream.ReadU32(&value);
        }
        // Each read overwrites the number before it, so only the last one reaches this point.
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(stream.RunningChecksum().GetValue());
    }
    Finish(state);
}

void PlainReadNumbers(benchmark::State& state) {
    WriteInputFile();
    for (auto _ : state) {
        std::FILE* file = OpenPlain("rb");
        uint8_t bytes[4];
        uint32_t value = 0;
        for (size_t done = 0; done < kTotalBytes; done += 4) {
            std::fread(bytes, 1, 4, file);
            // The numbers come from the block pattern, not from a count: the first four bytes 7,
            // 138, 13 and 144 load as 0x900D8A07.
            value = kx::platform::LoadLE32(bytes);
        }
        benchmark::DoNotOptimize(value);
        std::fclose(file);
    }
    Finish(state);
}

} // namespace

// Fixed iteration counts give both sides of a pair the same amount of work. Registration order
// puts each stream benchmark directly before its plain counterpart in the report.
BENCHMARK(StreamWriteBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainWriteBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StreamWriteNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainWriteNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StreamReadBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainReadBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StreamReadNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainReadNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

// Supplies main, including the library's command-line flags. A filter may pick out any single
// benchmark, since each one makes its own file.
BENCHMARK_MAIN();
