// The readings block of a download: any count and bytes give at most the whole records both allow, and texts
// read only from inside the block (the sanitizers catch a read past it).
#include "app/ReadingsBlock.h"
#include "fuzz/ReadingsBlockInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kx::fuzz::ReadingsBlockInput input(data, size);
    const std::vector<kx::app::ReadingRow> rows =
        kx::app::DecodeReadingsBlock(input.Block(), input.Size(), input.Count());
    const size_t whole = input.Size() / sizeof(KxReadingRecordEx);
    if (rows.size() > whole || rows.size() > input.Count()) {
        std::abort();
    }
    for (const kx::app::ReadingRow& row : rows) {
        const size_t texts = row.product.size() + row.location.size() + row.user.size() + row.correctiveAction.size();
        if (texts > input.Size() || std::isnan(row.time)) {
            std::abort();
        }
    }
    return 0;
}
