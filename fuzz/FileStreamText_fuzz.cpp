// Text fields and integers read through the file stream from a file of arbitrary bytes. The file itself
// drives the reads: each step takes an operation byte, then the field lengths it names, from the
// stream, so that lengths of every size meet files that end anywhere.
#include "core/base/FileStream.h"

#include "fuzz/FuzzScratchFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Each input is held in memory and read through its path.
kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-filestream-fuzz");
    return file;
}

// The text must be terminated within the destination.
void CheckTerminated(const char* text, uint32_t size) {
    if (size != 0 && std::memchr(text, '\0', size) == nullptr) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Input().Hold(data, size)) {
        return 0;
    }
    const std::string& path = Input().Path();
    {
        kx::FileStream stream(nullptr, nullptr, 0);
        if (stream.Open(path.c_str(), kx::FileStream::kOpenRead)) {
            char text[64];
            for (int step = 0; step < 256; ++step) {
                uint8_t operation = 0;
                if (!stream.Read(&operation, 1)) {
                    break;
                }
                const uint32_t destinationSize = (operation >> 2) % (sizeof text + 1);
                switch (operation & 3) {
                case 0: {
                    uint16_t n = 0;
                    stream.ReadU16(&n);
                    std::memset(text, 'x', sizeof text);
                    if (stream.ReadString(destinationSize != 0 ? text : nullptr, n, destinationSize)) {
                        CheckTerminated(text, destinationSize);
                    }
                    break;
                }
                case 1: {
                    std::unique_ptr<char[]> collected;
                    stream.ReadZeroTerminated(collected);
                    break;
                }
                case 2: {
                    uint32_t n = 0;
                    stream.ReadU32(&n);
                    if (stream.ReadString(text, n, sizeof text)) {
                        CheckTerminated(text, sizeof text);
                    }
                    break;
                }
                default: {
                    uint16_t value = 0;
                    stream.ReadU16(&value);
                    break;
                }
                }
            }
        }
    }
    return 0;
}
