#include "files/KelvraDataFile.h"

namespace kx {

KelvraDataFile::KelvraDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

} // namespace kx
