/*
 * Builds the four read-only data-file objects on the base stream with the connection alone, so
 * none of them carries a save record to write.
 */
#include "files/DataFileFormats.h"

namespace kx {

LoggerDataFile::LoggerDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}
KelvraDataFile::KelvraDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}
KelvraImageFile::KelvraImageFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}
PlumastineFile::PlumastineFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

} // namespace kx
