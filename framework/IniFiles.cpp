#include "framework/IniFiles.h"

namespace kx::fw {

struct RegIniFile::Pending {};
struct IniFile::Pending {};

RegIniFile::RegIniFile(const std::string& fileName) : currentPath_(fileName) {}
RegIniFile::~RegIniFile() = default;
void RegIniFile::SetRootKey(HKEY root) {
    rootKey_ = root;
}
bool RegIniFile::OpenKey(const std::string& key, bool) {
    currentPath_ = key;
    keyOpen_ = true;
    return true;
}
void RegIniFile::CloseKey() {
    keyOpen_ = false;
}
std::string RegIniFile::ReadString(const std::string&, const std::string&, const std::string& defaultValue) {
    return defaultValue;
}
void RegIniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
void RegIniFile::EraseSection(const std::string&) {}
void RegIniFile::UpdateFile() {}

IniFile::IniFile(const std::string& fileName) : fileName_(fileName) {}
IniFile::~IniFile() = default;
std::string IniFile::FilePath() const {
    return fileName_;
}
std::string IniFile::ReadString(const std::string&, const std::string&, const std::string& defaultValue) {
    return defaultValue;
}
void IniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
void IniFile::EraseSection(const std::string&) {}
void IniFile::UpdateFile() {}

} // namespace kx::fw
