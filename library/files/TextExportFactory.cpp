#include "files/TextExportFactory.h"

// Placeholder until the export writers are built.
namespace kx {

FileStream* CreateTextExport(ConnectionRecord*, uint32_t, const void*) { return nullptr; }

} // namespace kx
