// Command-table text files: any bytes are refused with the input/output exception, or give a table that
// saves to a file which reads back as the same table.
#include "app/widgets/base/Zivcmd.h"
#include "framework/Exception.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A scratch folder of this process, removed when it exits.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-cmdtable-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string File(const char* name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::widgets::TZivCommandTable;
    static const Scratch scratch;
    const std::string input = scratch.File("input.cmd");
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TZivCommandTable table;
    try {
        table.LoadFromFile(input);
    } catch (const kx::fw::EInOutError&) {
        return 0;
    }
    const std::string saved = scratch.File("saved.cmd");
    table.SaveToFile(saved);
    TZivCommandTable again;
    again.LoadFromFile(saved);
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
