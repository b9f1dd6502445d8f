#pragma once

// The lower bound of a download: the instrument's memory that it must read, each byte once, on the wire at the
// rate in force (ten bit times a byte), plus only the waits the instrument makes that cannot overlap the line
// (a reply delay of its own, once for each read that brings bytes not read before). No download can beat it:
// the requests, the frames, the replies to commands, the pacing and every byte read a second time come on top.
// The memory is what the simulator's request log shows the download's memory reads asked for: each read names
// a memory (the command, and the region the log names, where the family has more than one address space), an
// address and a length; the bytes of one memory are counted once, however often they were read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kx::bench {

// One memory read of the log: the memory (its space) and the span of it.
struct MemoryRead {
    std::string space;
    uint64_t address = 0;
    uint64_t length = 0;
};

// A number word of a log line (" name=value", decimal or 0x hexadecimal); none when the line has none.
inline std::optional<uint64_t> LogWord(const std::string& line, const char* name) {
    const std::string key = std::string(" ") + name + "=";
    const size_t at = line.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    if (std::sscanf(line.c_str() + at + key.size(), "%lli", &value) != 1) {
        return std::nullopt;
    }
    return value;
}

// The memory read of a line that names its span in words (address= and length= or count=), as the simulated
// loggers log their memory requests; its space is the command and the region word, when there is one (an
// address the log gives as the chip's start plus the place in it names one space across the chips). None for any
// other line, and for a write (request=write).
inline std::optional<MemoryRead> WordedMemoryRead(const std::string& line) {
    const std::optional<uint64_t> address = LogWord(line, "address");
    std::optional<uint64_t> length = LogWord(line, "length");
    if (!length) {
        length = LogWord(line, "count");
    }
    char command[8] = {};
    if (!address || !length || line.find(" request=write") != std::string::npos ||
        std::sscanf(line.c_str(), "%*s %7s", command) != 1) {
        return std::nullopt;
    }
    const std::optional<uint64_t> region = LogWord(line, "region");
    return MemoryRead{std::string(command) + (region ? "/" + std::to_string(*region) : std::string()), *address,
                      *length};
}

struct MemoryBound {
    uint64_t bytes = 0;     // the memory's own bytes: every byte read, counted once
    uint64_t readBytes = 0; // the bytes the memory reads asked for, every time
    uint32_t reads = 0;     // memory reads
    uint32_t newReads = 0;  // of them, the reads that brought a byte not read before
    double seconds = 0;     // the bound: `bytes` at the rate in force, and the waits of `newReads`
    // How often the download read its memory: the bytes asked for over the memory's own.
    double ReadFactor() const { return bytes != 0 ? static_cast<double>(readBytes) / static_cast<double>(bytes) : 0; }
};

using MemoryReadOf = std::function<std::optional<MemoryRead>(const std::string& line)>;

// The bound of the download the log shows: its memory reads found by `readOf`, each new byte at the rate the log
// line names, and the instrument's own reply delay (`replyDelayMs`) once for each read that brought new bytes.
inline MemoryBound ReadMemoryBound(const std::string& logPath, const MemoryReadOf& readOf = WordedMemoryRead,
                                   double replyDelayMs = 0) {
    MemoryBound bound;
    std::map<std::string, std::vector<bool>> seen;
    std::ifstream log(logPath);
    for (std::string line; std::getline(log, line);) {
        const std::optional<uint64_t> rate = LogWord(line, "rate");
        const std::optional<MemoryRead> read = readOf(line);
        if (!rate || *rate == 0 || !read || read->length == 0) {
            continue;
        }
        std::vector<bool>& memory = seen[read->space];
        const uint64_t end = read->address + read->length;
        if (memory.size() < end) {
            memory.resize(static_cast<size_t>(end), false);
        }
        uint64_t fresh = 0;
        for (uint64_t at = read->address; at < end; ++at) {
            if (!memory[static_cast<size_t>(at)]) {
                memory[static_cast<size_t>(at)] = true;
                ++fresh;
            }
        }
        ++bound.reads;
        bound.readBytes += read->length;
        bound.bytes += fresh;
        if (fresh != 0) {
            ++bound.newReads;
            bound.seconds += static_cast<double>(fresh) * 10.0 / static_cast<double>(*rate) + replyDelayMs / 1000.0;
        }
    }
    return bound;
}

} // namespace kx::bench
