// The memory image read from a file of arbitrary bytes through the file stream. Whatever the bytes say,
// reading never allocates more than the file holds and never crashes; an image that was read keeps its
// invariants (the window inside the image, the loaded ranges sorted and apart), and written out and read
// again it gives the same entries, ranges, windows and bytes. The one change a round trip may make is the
// format's own: an area with a window but no ranges comes back with its whole window loaded. Inputs of
// odd length are read with the section sums checked.
#include "core/base/FileStream.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/LastError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kKinds[] = {1, 3, 4, 5, 6, 7, 8, 9, 10};

// The input and the image written back, both held in memory and reached through their paths.
kx::fuzz::MemoryInputFile& File(int which) {
    static kx::fuzz::MemoryInputFile files[2] = {kx::fuzz::MemoryInputFile("kx-devicememory-fuzz-in"),
                                                 kx::fuzz::MemoryInputFile("kx-devicememory-fuzz-out")};
    return files[which];
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool ReadImage(kx::DeviceMemory& image, const std::string& path) {
    kx::FileStream stream(nullptr, nullptr, 0);
    if (!stream.Open(path.c_str(), kx::FileStream::kOpenRead)) {
        return false;
    }
    return image.Read(stream, kx::ImageIdentity{1, 2, 3});
}

void CheckArea(const kx::MemoryArea& area) {
    if (area.WindowLength() != 0) {
        Check(area.Image() != nullptr && area.ImageBase() == area.WindowStart() &&
              area.ImageSize() == area.WindowLength());
    }
    uint64_t end = 0;
    for (size_t i = 0; i < area.Ranges().size(); ++i) {
        const kx::MemoryRange& range = area.Ranges()[i];
        Check(range.length != 0 && range.End() <= (uint64_t{1} << 32));
        Check(i == 0 || range.offset > end || (range.offset == end && end == 0xFFFFFFFFu));
        end = range.End();
    }
}

std::string WindowBytes(const kx::MemoryArea& area) {
    std::string bytes(area.WindowLength(), '\0');
    Check(area.Read(bytes.data(), kx::MemoryRange{area.WindowStart(), area.WindowLength()}, true));
    return bytes;
}

void CheckSame(const kx::DeviceMemory& first, const kx::DeviceMemory& second) {
    const auto& entries = first.Keyed().Entries();
    const auto& again = second.Keyed().Entries();
    Check(entries.size() == again.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Check(entries[i].key == again[i].key && entries[i].length == again[i].length);
        Check(entries[i].length == 0 ||
              std::memcmp(entries[i].data.get(), again[i].data.get(), entries[i].length) == 0);
    }
    for (const uint32_t kind : kKinds) {
        const kx::MemoryArea& area = *first.Area(kind);
        const kx::MemoryArea& copy = *second.Area(kind);
        Check(area.WindowStart() == copy.WindowStart() && area.WindowLength() == copy.WindowLength());
        Check(WindowBytes(area) == WindowBytes(copy));
        std::vector<kx::MemoryRange> ranges = area.Ranges();
        if (ranges.empty() && area.WindowLength() != 0) {
            ranges.push_back(kx::MemoryRange{area.WindowStart(), area.WindowLength()});
        }
        Check(ranges == copy.Ranges());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!File(0).Hold(data, size)) {
        return 0;
    }
    const std::string& input = File(0).Path();
    const std::string& output = File(1).Path();
    kx::GetOptionsSettings().lib.flags = (kx::GetOptionsSettings().lib.flags & ~1u) | (size & 1);
    kx::DeviceMemory image;
    if (ReadImage(image, input)) {
        for (const uint32_t kind : kKinds) {
            CheckArea(*image.Area(kind));
        }
        Check(File(1).Hold(nullptr, 0));
        {
            kx::FileStream stream(nullptr, nullptr, 0);
            Check(stream.Open(output.c_str(), kx::FileStream::kOpenRead | kx::FileStream::kOpenWrite));
            Check(image.Write(stream));
            Check(stream.Close());
        }
        kx::DeviceMemory again;
        Check(ReadImage(again, output));
        CheckSame(image, again);
    }
    kx::platform::SetThreadLastError(0);
    return 0;
}
