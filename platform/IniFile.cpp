#include "platform/IniFile.h"

namespace kx::platform {

IniDocument IniDocument::Parse(std::string_view) {
    return {};
}

std::string IniDocument::Serialize() const {
    return {};
}

std::optional<std::string> IniDocument::Read(std::string_view, std::string_view) const {
    return std::nullopt;
}

void IniDocument::Write(std::string_view, std::string_view, std::string_view) {}

bool IniDocument::EraseSection(std::string_view) {
    return false;
}

bool IniDocument::DeleteItem(std::string_view, std::string_view) {
    return false;
}

std::vector<std::string> IniDocument::Sections() const {
    return {};
}

std::vector<std::string> IniDocument::Items(std::string_view) const {
    return {};
}

bool IniFile::Read(IniDocument& document, std::string*) const {
    document = {};
    return true;
}

bool IniFile::Update(const std::function<void(IniDocument&)>&, std::string*) {
    return false;
}

} // namespace kx::platform
