#include "app/widgets/storage/ZivDataFiler.h"

namespace kx::widgets {

TZivPropertyList::TZivPropertyList(fw::Object*, fw::TypeKinds, const std::string&) {}
TZivPropertyList::~TZivPropertyList() = default;
TExPropInfo* TZivPropertyList::Get(int index) const {
    return items_.at(static_cast<size_t>(index)).get();
}
TExPropInfo* TZivPropertyList::Find(const std::string&) const {
    return nullptr;
}
bool TZivPropertyList::Contains(const TExPropInfo*) const {
    return false;
}
void TZivPropertyList::Intersect(const TZivPropertyList&) {}
void TZivPropertyList::Delete(int) {}

TZivDataFiler::~TZivDataFiler() = default;
std::unique_ptr<TZivDataFiler> TZivDataFiler::CreateDataFiler() {
    return std::make_unique<TZivDataFiler>();
}
void TZivDataFiler::EraseSection(const std::string&) {}
std::string TZivDataFiler::GetItemName(const std::string& name) {
    return itemPrefix_ + name;
}
std::string TZivDataFiler::ReadString(const std::string&, const std::string&, const std::string&) {
    return {};
}
void TZivDataFiler::WriteString(const std::string&, const std::string&, const std::string&) {}
void TZivDataFiler::StoreProperty(const TExPropInfo*) {}
void TZivDataFiler::LoadProperty(const TExPropInfo*) {}
void TZivDataFiler::StoreAllProperties(fw::Object*) {}
void TZivDataFiler::LoadAllProperties(fw::Object*) {}
std::unique_ptr<fw::StringList> TZivDataFiler::CreatePropertyList(fw::Component*, fw::StringList*) {
    return nullptr;
}
void TZivDataFiler::StoreObjectsProps(fw::Component*, fw::StringList*) {}
void TZivDataFiler::LoadObjectsProps(fw::Component*, fw::StringList*) {}

std::string CreateStoredItem(const std::string&, const std::string&) {
    return {};
}
bool ParseStoredItem(const std::string&, std::string&, std::string&) {
    return false;
}
const fw::TypeInfo* GetPropType(const TExPropInfo* entry) {
    return entry ? entry->Info.PropType : nullptr;
}
void UpdateStoredList(fw::Component*, fw::StringList*, bool) {}

} // namespace kx::widgets
