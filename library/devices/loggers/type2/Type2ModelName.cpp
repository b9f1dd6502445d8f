// The type-2 part number, built from the channel table: a prefix, a channel-count code and a code per
// channel.
#include "core/base/ErrorCodes.h"
#include "devices/loggers/LoggerModelName.h"
#include "devices/loggers/type2/Type2Model.h"

#include <cstdio>
#include <string>

namespace kx {

namespace {

// Every fixed letter and code of the part number, in one place.
struct PartNumberCodes {
    // Prefixes: a temperature logger (the first shown channel, or else the second, measures one kind alone
    // in one of the two unit letters), a logger with four-byte addresses, any other logger.
    const char* temperaturePrefix;
    const char* wideMemoryPrefix;
    const char* plainPrefix;
    // The two unit letters that make a temperature logger.
    char unitLetters[2];
    // After the number of channels that share their sensor: with a humidity channel measuring alone, else.
    const char* sharedWithHumidity;
    const char* sharedPlain;
    // Without shared channels: two channels or fewer; humidity channels among more.
    const char* fewChannels;
    const char* humidityChannels;
    // Per channel, when the next channel is hidden: by the channel's unit letter (the first unit letter, or
    // any other); when the next channel is a humidity channel sharing its sensor.
    const char* hiddenNextFirstUnit;
    const char* hiddenNextOtherUnit;
    const char* humidityNext;
};

constexpr PartNumberCodes kCodes = {
    "KT-", "KW-", "KS-", {'C', 'F'}, "H-", "T-", "DT-", "RH-", "C", "F", "H",
};

constexpr uint16_t kHumidityKind = 2;

bool IsTemperatureUnit(char letter) {
    return letter == kCodes.unitLetters[0] || letter == kCodes.unitLetters[1];
}

} // namespace

bool Type2Model::GetModelName(char* buffer, uint32_t) {
    return logger_names::NoModelName(connection_, buffer);
}

bool Type2Model::GetModelName(char* text, uint32_t capacity, const std::vector<Type2NameChannel>& channels) {
    if (text == nullptr || capacity == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    text[0] = '\0';
    std::vector<size_t> shown;
    for (size_t i = 0; i < channels.size(); ++i) {
        if (!channels[i].hidden) {
            shown.push_back(i);
        }
    }
    if (shown.empty()) {
        Fail(kErrorSensors);
        return false;
    }

    std::string name;
    const auto marksTemperature = [&](size_t place) {
        return place < shown.size() && channels[shown[place]].single &&
               IsTemperatureUnit(channels[shown[place]].unitLetter);
    };
    if (marksTemperature(0) || marksTemperature(1)) {
        name += kCodes.temperaturePrefix;
    } else if (QueryCapability(44, nullptr)) {
        name += kCodes.wideMemoryPrefix;
    } else {
        name += kCodes.plainPrefix;
    }

    uint32_t sharedCount = 0;
    bool humidity = false;
    bool humidityAlone = false;
    for (size_t i : shown) {
        sharedCount += channels[i].paired ? 1 : 0;
        humidity = humidity || channels[i].kind == kHumidityKind;
        humidityAlone = humidityAlone || (channels[i].kind == kHumidityKind && channels[i].single);
    }
    if (sharedCount > 0) {
        name += std::to_string(sharedCount);
        name += humidityAlone ? kCodes.sharedWithHumidity : kCodes.sharedPlain;
    } else if (shown.size() <= 2) {
        name += kCodes.fewChannels;
    } else if (humidity) {
        name += kCodes.humidityChannels;
    }

    for (size_t i : shown) {
        const Type2NameChannel* next = i + 1 < channels.size() ? &channels[i + 1] : nullptr;
        if (next != nullptr && next->hidden) {
            name += channels[i].unitLetter == kCodes.unitLetters[0] ? kCodes.hiddenNextFirstUnit
                                                                    : kCodes.hiddenNextOtherUnit;
        } else if (next != nullptr && next->kind == kHumidityKind && next->paired) {
            name += kCodes.humidityNext;
        } else if (channels[i].name == nullptr) {
            Fail(kErrorObjectMissing);
            return false;
        } else {
            name += channels[i].name;
        }
    }
    std::snprintf(text, capacity, "%s", name.c_str());
    return true;
}

} // namespace kx
