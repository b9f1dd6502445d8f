// Command-table text: any bytes are refused with the input/output exception, or give a table whose saved
// text reads back as the same table. The parser is fed from memory, the same one that reads the files.
#include "app/widgets/base/Zivcmd.h"
#include "framework/Exception.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::widgets::TZivCommandTable;
    TZivCommandTable table;
    try {
        table.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size), "input.cmd");
    } catch (const kx::fw::EInOutError&) {
        return 0;
    }
    TZivCommandTable again;
    again.LoadFromText(table.SaveToText(), "saved.cmd");
    if (again.GetCount() != table.GetCount()) {
        std::abort();
    }
    for (int i = 0; i < table.GetCount(); ++i) {
        if (!(again.GetCmdRec(i) == table.GetCmdRec(i))) {
            std::abort();
        }
    }
    // The name is the first line less one carriage return, so only a name ending in one reads back shorter.
    const std::string& name = table.TableName();
    if (again.TableName() != name && !(name.ends_with('\r') && again.TableName() == name.substr(0, name.size() - 1))) {
        std::abort();
    }
    return 0;
}
