/*
 * Turns a type and kind into a newly allocated channel owned by the caller. ChannelFactory picks
 * the class by type and hands counters and temperatures to helpers, because only these depend on
 * the kind. For the composite it calls itself once per part. Callers have to test for null, which
 * is the answer to each failure.
 */
#include "core/channels/ChannelFactory.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/ChannelComposite.h"
#include "core/channels/ChannelCounter.h"
#include "core/channels/ChannelHumidity.h"
#include "core/channels/ChannelRawCount.h"
#include "core/channels/ChannelSimple.h"
#include "core/channels/ChannelTable.h"
#include "core/channels/ChannelThermocouple.h"

#include <new>

namespace kx {

namespace {

// Maps a kind to the form number a TableChannel is built with; the two are separate numberings, so
// kind 9 gives form 4 and kind 10 form 5. Kinds 12 to 14 leave early because they need another
// class.
std::unique_ptr<Channel> MakeTemperature(ConnectionRecord* connection, uint16_t kind) {
    int form = 0;
    switch (kind) {
    case 1:
    case 5:
        form = 1;
        break;
    case 2:
    case 6:
        form = 2;
        break;
    case 3:
    case 11:
        form = 3;
        break;
    case 4:
    case 9:
        form = 4;
        break;
    case 10:
        form = 5;
        break;
    case 12:
    case 13:
    case 14:
        return std::unique_ptr<Channel>(new (std::nothrow) SimpleChannel(connection));
    default:
        return nullptr;
    }
    return std::unique_ptr<Channel>(new (std::nothrow) TableChannel(connection, form));
}

std::unique_ptr<Channel> MakeCounter(ConnectionRecord* connection, uint16_t kind) {
    if (kind != 1 && kind != 5 && kind != 2 && kind != 6) {
        return nullptr;
    }
    // Kinds 2 and 6 set the raw-form flag; 1 and 5 get the rate form.
    return std::unique_ptr<Channel>(new (std::nothrow) CounterChannel(connection, kind == 2 || kind == 6));
}

} // namespace

std::unique_ptr<Channel> ChannelFactory(ConnectionRecord* connection, uint16_t type, uint16_t kind) {
    // Types are compared as whole values and not bit by bit: 25 is the composite, but another mix
    // such as 9 ends in the default branch.
    switch (type) {
    case 0:
        return nullptr;
    case kChannelRawCount:
        return std::unique_ptr<Channel>(new (std::nothrow) RawCountChannel(connection));
    case kChannelHumidity:
        return std::unique_ptr<Channel>(new (std::nothrow) HumidityChannel(connection));
    case kChannelCounter:
        return MakeCounter(connection, kind);
    case kChannelTemperature:
        return MakeTemperature(connection, kind);
    case kChannelThermocouple:
        return std::unique_ptr<Channel>(new (std::nothrow) ThermocoupleChannel(connection));
    case kChannelComposite: {
        std::unique_ptr<Channel> rawCount = ChannelFactory(connection, kChannelRawCount, kind);
        std::unique_ptr<Channel> temperature = ChannelFactory(connection, kChannelTemperature, kind);
        std::unique_ptr<Channel> thermocouple = ChannelFactory(connection, kChannelThermocouple, kind);
        // The kind matters only to the temperature part, so kind 7 fails here although the other
        // two parts accept it. Parts already made are freed by their unique_ptr on return.
        if (!rawCount || !temperature || !thermocouple) {
            return nullptr;
        }
        return std::unique_ptr<Channel>(new (std::nothrow) CompositeChannel(
            connection, std::move(rawCount), std::move(temperature), std::move(thermocouple)));
    }
    default:
        ReportError(connection, kErrorNotSupported);
        return nullptr;
    }
}

} // namespace kx
