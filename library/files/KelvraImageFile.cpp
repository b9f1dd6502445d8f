#include "files/KelvraImageFile.h"

namespace kx {

KelvraImageFile::KelvraImageFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

} // namespace kx
