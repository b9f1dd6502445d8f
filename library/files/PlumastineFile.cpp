#include "files/PlumastineFile.h"

namespace kx {

PlumastineFile::PlumastineFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

} // namespace kx
