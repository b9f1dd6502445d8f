#pragma once

#include "devices/StandIns.h"

// The handheld thermometer's model (device type 7). A stand-in for now: it knows its family code and
// supports nothing else (devices/StandIns.h).
namespace kx {

class Type7Model final : public StandInModel {
public:
    explicit Type7Model(ConnectionRecord* connection) : StandInModel(connection, 7) {}
};

} // namespace kx
