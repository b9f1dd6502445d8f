#include "framework/TypeInfo.h"

namespace kx::fw {

namespace {
const TypeInfo* Make(TypeKind kind, const char* name) {
    auto* type = new TypeInfo;
    type->Kind = kind;
    type->Name = name;
    return type;
}
} // namespace

const TypeInfo* IntegerType() {
    static const TypeInfo* type = Make(TypeKind::tkInteger, "Integer");
    return type;
}
const TypeInfo* BooleanType() {
    static const TypeInfo* type = Make(TypeKind::tkEnumeration, "Boolean");
    return type;
}
const TypeInfo* CharType() {
    static const TypeInfo* type = Make(TypeKind::tkChar, "Char");
    return type;
}
const TypeInfo* WideCharType() {
    static const TypeInfo* type = Make(TypeKind::tkWChar, "WideChar");
    return type;
}
const TypeInfo* StringType() {
    static const TypeInfo* type = Make(TypeKind::tkLString, "string");
    return type;
}
const TypeInfo* DoubleType() {
    static const TypeInfo* type = Make(TypeKind::tkFloat, "Double");
    return type;
}
const TypeInfo* VariantType() {
    static const TypeInfo* type = Make(TypeKind::tkVariant, "Variant");
    return type;
}
const TypeInfo* EnumerationType(const std::string&, std::vector<std::string>) {
    return nullptr;
}
const TypeInfo* SetType(const std::string&, const TypeInfo*) {
    return nullptr;
}
const TypeInfo* FloatTypeOf(const std::string&, FloatType) {
    return nullptr;
}
const TypeInfo* ClassType(const std::string&) {
    return nullptr;
}
bool PropInfo::HasWriter() const {
    return false;
}
bool ClassInfo::InheritsFrom(const ClassInfo*) const {
    return false;
}
const ClassInfo* RegisterClassInfo(const std::type_info&, ClassInfo) {
    return nullptr;
}
const ClassInfo* GetClassInfo(const Object*) {
    return nullptr;
}
const ClassInfo* FindClassInfo(const std::string&) {
    return nullptr;
}
std::string ClassNameOf(const Object*) {
    return {};
}
std::vector<const PropInfo*> GetPropList(const Object*, TypeKinds) {
    return {};
}
const PropInfo* GetPropInfo(const Object*, const std::string&) {
    return nullptr;
}
int64_t GetOrdProp(Object&, const PropInfo&) {
    return 0;
}
void SetOrdProp(Object&, const PropInfo&, int64_t) {}
long double GetFloatProp(Object&, const PropInfo&) {
    return 0;
}
void SetFloatProp(Object&, const PropInfo&, long double) {}
std::string GetStrProp(Object&, const PropInfo&) {
    return {};
}
void SetStrProp(Object&, const PropInfo&, const std::string&) {}
Variant GetVariantProp(Object&, const PropInfo&) {
    return {};
}
void SetVariantProp(Object&, const PropInfo&, const Variant&) {}
Object* GetObjectProp(Object&, const PropInfo&) {
    return nullptr;
}
void SetObjectProp(Object&, const PropInfo&, Object*) {}
std::string GetEnumName(const TypeInfo*, int64_t) {
    return {};
}
int64_t GetEnumValue(const TypeInfo*, const std::string&) {
    return -1;
}

} // namespace kx::fw
