#pragma once

#include "tests/library/devices/loggers/type1/Type1ItemsTesting.h"

#include <cstring>

// What the type-1 channel and decode tests share: the item tests' model with the capabilities the channel
// builder and the decode ask besides those of the item table (the logger's capability table).
namespace kx::type1test {

class DecodeModel : public TestModel {
public:
    using TestModel::TestModel;

    bool QueryCapability(uint32_t id, void* out) override {
        const uint16_t gen = Generation();
        const uint16_t rev = Revision();
        const uint16_t mid = ModelIdNibble();
        const auto answer = [out](bool held, uint16_t value = 0) {
            if (held && out != nullptr) {
                std::memcpy(out, &value, sizeof value);
            }
            return held;
        };
        switch (id) {
        case 8:
            return answer(true, 8);
        case 15:
            return answer(gen == 3, 1);
        case 16:
            return answer((gen == 2 && rev != 0) || (gen == 3 && rev > 2));
        case 17:
            return answer(((gen == 1 || gen == 3) && rev != 0) || (gen == 2 && (rev > 2 || (rev == 2 && mid != 0))) ||
                          gen == 4);
        case 28:
            return answer(gen == 4, gen == 4 ? 9999 : 0);
        case 44:
            return answer(gen == 9);
        default:
            return TestModel::QueryCapability(id, out);
        }
    }
};

} // namespace kx::type1test
