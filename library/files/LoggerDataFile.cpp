#include "files/LoggerDataFile.h"

namespace kx {

LoggerDataFile::LoggerDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

} // namespace kx
