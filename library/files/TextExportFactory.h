#pragma once

#include <cstdint>

// Where the data-file factory gets the export writers from: the object for an export kind (2 to 11, the
// wide-text bit 0x1000 masked away by the caller), constructed on the connection with the caller's save
// record, not yet opened. Null for any other kind, or when it cannot be allocated (0x20000041 recorded).
namespace kx {

class FileStream;
struct ConnectionRecord;

FileStream* CreateTextExport(ConnectionRecord* connection, uint32_t kind, const void* saveRecord);

} // namespace kx
