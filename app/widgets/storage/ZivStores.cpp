#include "app/widgets/storage/ZivStores.h"

namespace kx::widgets {

TZivRegistryStore::TZivRegistryStore(fw::Component* owner) : TZivAbstractStore(owner) {}
TZivRegistryStore::~TZivRegistryStore() = default;
std::string TZivRegistryStore::GetKeyName() const {
    return keyName_;
}
void TZivRegistryStore::SetKeyName(const std::string& value) {
    keyName_ = value;
}
std::string TZivRegistryStore::ReadString(const std::string&, const std::string&, const std::string& defaultValue) {
    return defaultValue;
}
void TZivRegistryStore::WriteString(const std::string&, const std::string&, const std::string&) {}
void TZivRegistryStore::EraseSection(const std::string&) {}
void TZivRegistryStore::DoOpen() {}
void TZivRegistryStore::DoClose() {}

TZivIniFileStore::TZivIniFileStore(fw::Component* owner) : TZivAbstractStore(owner) {}
TZivIniFileStore::~TZivIniFileStore() = default;
std::string TZivIniFileStore::GetIniFileName() const {
    return iniFileName_;
}
std::string TZivIniFileStore::ReadString(const std::string&, const std::string&, const std::string& defaultValue) {
    return defaultValue;
}
void TZivIniFileStore::WriteString(const std::string&, const std::string&, const std::string&) {}
void TZivIniFileStore::EraseSection(const std::string&) {}
void TZivIniFileStore::DoOpen() {}
void TZivIniFileStore::DoClose() {}

TZivVirtualStore::TZivVirtualStore(fw::Component* owner) : TZivAbstractStore(owner) {}
TZivVirtualStore::~TZivVirtualStore() = default;
std::string TZivVirtualStore::ReadString(const std::string&, const std::string&, const std::string& defaultValue) {
    return defaultValue;
}
void TZivVirtualStore::WriteString(const std::string&, const std::string&, const std::string&) {}
void TZivVirtualStore::EraseSection(const std::string&) {}
void TZivVirtualStore::DoOpen() {}
void TZivVirtualStore::DoClose() {}

} // namespace kx::widgets
