#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type1/Type1Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <cstring>
#include <vector>

// What the type-1 item tests share: a model at a chosen generation, revision and model id, and memory
// blocks built by hand the way the read plan hands them to the model.
namespace kx::type1test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

struct Identity {
    uint16_t generation;
    uint16_t revision;
    uint16_t modelId;
};

// The model under test. The capabilities the item table asks are answered here by the logger's table
// until the model's own answers are in.
class TestModel : public Type1Model {
public:
    using Type1Model::Type1Model;

    bool QueryCapability(uint32_t id, void* out) override {
        const uint16_t gen = Generation();
        const uint16_t rev = Revision();
        const uint16_t mid = ModelIdNibble();
        const bool middle = gen >= 2 && gen <= 4;
        const auto answer = [out](bool held, uint16_t value = 0) {
            if (held && out != nullptr) {
                std::memcpy(out, &value, sizeof value);
            }
            return held;
        };
        const auto cap41 = [&] {
            return ((gen == 1 || gen == 3) && rev != 0) || (gen == 2 && (rev >= 2 || (rev == 1 && mid >= 3))) ||
                   gen == 4;
        };
        const auto cap6 = [&] { return ((gen == 1 || gen == 2) && rev != 0) || (gen == 3 && rev > 1) || gen == 4; };
        switch (id) {
        case 6:
            return answer(cap6());
        case 7:
        case 41:
            return answer(cap41());
        case 11:
            return answer(gen == 9 || cap41());
        case 23:
            return answer(cap6(), 15);
        case 36:
            return answer(gen == 4, 1);
        case 38:
            return answer(gen == 1 || middle || gen == 9, gen == 1 ? 1 : 2);
        case 42:
            return answer(gen == 1 && rev != 0);
        case 43:
            return answer((gen == 1 && (rev > 1 || (rev == 1 && mid > 1))) ||
                          (gen == 2 && (rev > 3 || (rev == 3 && mid > 1))) ||
                          (gen == 3 && (rev > 2 || (rev == 2 && mid > 1))) || gen == 4);
        case 46:
            return answer(gen == 1 || gen == 9 || middle, middle ? 96 : 48);
        case 48:
            return answer((gen == 2 && rev != 0) || (gen == 3 && rev > 1) || gen == 4);
        case 49:
            return answer(gen == 1 || gen == 9 || middle, middle ? 24 : 16);
        case 50:
            return answer(true, 32);
        case 52:
            return answer(true, static_cast<uint16_t>(gen == 1 || gen == 9 ? 2000 : middle ? MemoryWord() : 0));
        case 53:
            return answer((gen == 2 && rev > 3) || (gen == 3 && rev > 2) || gen == 9);
        default:
            return Type1Model::QueryCapability(id, out);
        }
    }
};

inline void SetIdentity(Type1Model& model, Identity identity) {
    model.SetVersion(identity.generation, identity.revision);
    model.SetIdWord(identity.modelId);
}

// The data-area start of the tests' generation 2 to 4 loggers (a 2048-byte memory less 32).
constexpr uint32_t kDataStart = 2016;

// A memory block of an area: `size` bytes from `address`, all `fill`, behind `prefix` frame bytes.
inline ByteBuffer MemoryBlock(uint32_t area, uint32_t address, uint32_t size, uint8_t fill = 0, uint8_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = area;
    block.address = address;
    block.regionLength = size;
    block.prefixLengths = prefix;
    block.SetLength(prefix + size);
    for (uint32_t i = 0; i < prefix + size; ++i) {
        block.Data()[i] = i < prefix ? 0xEE : fill;
    }
    return block;
}

inline ByteBuffer ConfigurationBlock(uint32_t size = 96, uint8_t fill = 0) {
    return MemoryBlock(Type1Model::kAreaConfiguration, 0, size, fill);
}

inline ByteBuffer DataAreaBlock(uint8_t fill = 0) {
    return MemoryBlock(Type1Model::kAreaData, kDataStart, 32, fill);
}

// The payload byte at a memory address of the block.
inline uint8_t& At(ByteBuffer& block, uint32_t address) {
    return block.Data()[block.PayloadOffset() + (address - block.address)];
}

inline Bytes Range(ByteBuffer& block, uint32_t address, uint32_t length) {
    const uint8_t* start = &At(block, address);
    return Bytes(start, start + length);
}

template <typename T> T Read(const char* out) {
    T value;
    std::memcpy(&value, out, sizeof value);
    return value;
}

} // namespace kx::type1test
