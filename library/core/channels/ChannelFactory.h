#pragma once

#include "core/channels/Channel.h"

#include <memory>

// Makes a channel from a channel type and a kind (the kinds a device family passes for its inputs).
//   type 1: raw-count channel (any kind)          type 2: humidity channel (any kind)
//   type 4: counter, kinds 1 and 5 the rate form, 2 and 6 the raw form
//   type 8: temperature, kinds 1 and 5 table form 1, 2 and 6 form 2, 3 and 11 form 3, 4 and 9 form 4,
//           10 form 5, 12 to 14 the simple one-byte channel
//   type 16: thermocouple (any kind)              type 25: composite of types 1, 8 and 16 with the kind
// Type 0 answers null without an error. Any other type records 0x20000036 in the connection; a kind that
// type 4 or 8 (or the composite's temperature part) does not list, and a failed allocation, answer null
// without an error.
namespace kx {

std::unique_ptr<Channel> ChannelFactory(ConnectionRecord* connection, uint16_t type, uint16_t kind);

} // namespace kx
