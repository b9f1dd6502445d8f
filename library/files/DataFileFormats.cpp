#include "files/DataFileFormats.h"

namespace kx {

TemplateDataFile::TemplateDataFile(ConnectionRecord* connection, const void* saveRecord)
    : FileStream(connection, saveRecord, 0) {}
LoggerDataFile::LoggerDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}
KelvraDataFile::KelvraDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}
KelvraImageFile::KelvraImageFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}
PlumastineFile::PlumastineFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

} // namespace kx
