#pragma once

namespace kx {

struct ConnectionRecord;
class DeviceBase;

// Finds out which device answers on the connection and makes its device object. Null when none could
// be identified; the reason is recorded in the connection.
DeviceBase* ProductIdentify(ConnectionRecord* connection);

} // namespace kx
