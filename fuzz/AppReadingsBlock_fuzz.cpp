// The readings block of a download: any count and bytes give at most the whole records both allow, and every
// text read lies inside the block (the sanitizers catch a read past it).
#include "app/readings/ReadingsBlock.h"
#include "fuzz/BlockTexts.h"
#include "fuzz/ReadingsBlockInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kx::fuzz::ReadingsBlockInput input(data, size);
    const std::vector<kx::app::ReadingRow> rows =
        kx::app::DecodeReadingsBlock(input.Block(), input.Size(), input.Count());
    const size_t whole = input.Size() / sizeof(KxReadingRecordEx);
    if (rows.size() > whole || rows.size() > input.Count()) {
        std::abort();
    }
    // Each text lies inside the block: records may share texts, so their lengths together may exceed it.
    for (const kx::app::ReadingRow& row : rows) {
        for (const std::string* text : {&row.product, &row.location, &row.user, &row.correctiveAction}) {
            if (!kx::fuzz::TextInBlock(input.Block(), input.Size(), *text)) {
                std::abort();
            }
        }
        if (std::isnan(row.time)) {
            std::abort();
        }
    }
    return 0;
}
