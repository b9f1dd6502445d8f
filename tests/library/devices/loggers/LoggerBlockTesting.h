#pragma once

// What the logger families' model tests share in looking at a block's bytes: all of them, the data byte at an
// address of a memory block, a run of them read or written there, and bytes written out as hex text; a memory
// block and a keyed entry made by hand to put on a side, and the requests an encoding queued; and a caller's
// record made to size, and where two records differ.
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::loggertest {

using Bytes = std::vector<uint8_t>;

// All the bytes a block holds, its prefix included.
inline Bytes Data(const ByteBuffer& block) {
    return block.Data() == nullptr ? Bytes{} : Bytes(block.Data(), block.Data() + block.Length());
}

// The data byte at an address of the block.
inline uint8_t& At(ByteBuffer& block, uint32_t address) {
    return block.Data()[block.PayloadOffset() + (address - block.address)];
}

// A block of a memory area at the address holding the bytes, its region their length.
inline ByteBuffer MemoryBlock(uint32_t areaKind, uint32_t address, const Bytes& bytes) {
    ByteBuffer block;
    block.areaKind = areaKind;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(bytes.size());
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return block;
}

// A keyed entry of the area kind as a reply leaves it on a side: the bytes, keyed by the first of them.
inline ByteBuffer KeyedEntryBlock(uint32_t areaKind, const Bytes& entry) {
    ByteBuffer block;
    block.areaKind = areaKind;
    block.address = entry[0];
    block.Append(entry.data(), static_cast<uint32_t>(entry.size()));
    return block;
}

// The bytes of every request the lists hold, in order.
inline std::vector<Bytes> RequestsOf(BlockListSet& lists) {
    std::vector<Bytes> all;
    for (const ByteBuffer& block : lists.Requests()) {
        all.push_back(Data(block));
    }
    return all;
}

inline Bytes BytesAt(ByteBuffer& block, uint32_t address, uint32_t n) {
    const uint8_t* p = &At(block, address);
    return Bytes(p, p + n);
}

inline void PutBytes(ByteBuffer& block, uint32_t address, const Bytes& bytes) {
    std::memcpy(&At(block, address), bytes.data(), bytes.size());
}

// "E9 04 00 00" -> bytes.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// A caller's record of `size` bytes: its size word, then zeros.
inline Bytes SizedRecord(uint32_t size) {
    Bytes record(size, 0);
    platform::StoreLE32(record.data(), size);
    return record;
}

// The offsets where two records differ (at most 8) with the byte each holds there ("-" past its end), empty
// when they are the same.
inline std::string Differences(const Bytes& a, const Bytes& b) {
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) && shown < 8; ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            text += " @" + std::to_string(i) + ":" + (i < a.size() ? std::to_string(a[i]) : "-") + "/" +
                    (i < b.size() ? std::to_string(b[i]) : "-");
            ++shown;
        }
    }
    return text;
}

} // namespace kx::loggertest
