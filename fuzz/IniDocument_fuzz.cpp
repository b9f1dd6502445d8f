// The INI text parser: any bytes give a document that writes back byte for byte; a value written is read back,
// also after the text is parsed again, and an erased section holds no values.
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::platform::IniDocument;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniDocument document = IniDocument::Parse(text);
    if (document.Serialize() != text) {
        std::abort();
    }
    for (const std::string& section : document.Sections()) {
        for (const std::string& item : document.Items(section)) {
            if (!document.Read(section, item)) {
                std::abort();
            }
        }
    }

    document.Write("Fuzz", "Item", "value");
    document.Write("fuzz", "Other", "two words");
    const IniDocument again = IniDocument::Parse(document.Serialize());
    if (document.Read("FUZZ", "item") != "value" || again.Read("Fuzz", "Item") != "value" ||
        again.Read("Fuzz", "Other") != "two words" || again.Serialize() != document.Serialize()) {
        std::abort();
    }
    if (!document.EraseSection("Fuzz") || document.Read("Fuzz", "Item") || !document.Items("Fuzz").empty()) {
        std::abort();
    }
    return 0;
}
