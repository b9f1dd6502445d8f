/*
 * Keeps process-wide run-time type information and uses it to read and write object properties by
 * description. A class table is registered once per C++ type and linked to its base's table, so
 * the base has to be registered first. An object is looked up by its type, and its properties are
 * then gathered along the Parent links. The typed getters and setters call the accessor stored in
 * the property's description and throw EPropertyError when it is absent. Tables and named types
 * share one locked registry, and pointers to them stay valid until the process exits.
 */
#include "framework/TypeInfo.h"

#include "framework/Text.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kx::fw {

namespace detail {
// The framework's own tables (FrameworkClassInfo.cpp).
void RegisterFrameworkClassInfo();
} // namespace detail

namespace {

// Names for which CompareText gives 0 are one key in the maps that use this order (byName and
// classes). The enumeration, set and float maps compare the exact spelling instead.
struct LessText {
    bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

// Everything registered lives here for the life of the process; the containers own it, so the tables and
// types are freed at exit and a leak checker sees nothing. One lock covers it all: registration is rare
// and lookups are short. The lock is recursive because making a class type looks up the class table.
struct Registry {
    std::recursive_mutex lock;
    // Held by pointer so that a table keeps its address when the vector grows: byType, byName, the
    // Parent links and the PropInfo pointers handed out all point into these objects.
    std::vector<std::unique_ptr<ClassInfo>> tables;
    std::unordered_map<std::type_index, const ClassInfo*> byType;
    std::map<std::string, const ClassInfo*, LessText> byName;
    std::map<std::string, std::unique_ptr<TypeInfo>> enumerations;
    std::map<std::string, std::unique_ptr<TypeInfo>> sets;
    std::map<std::string, std::unique_ptr<TypeInfo>> floats;
    // An entry may exist before its class is registered; its Class is null until RegisterClassInfo
    // fills it in.
    std::map<std::string, std::unique_ptr<TypeInfo>, LessText> classes;
};

Registry& TheRegistry() {
    // Built on the first call, so a registration made from another source file's static
    // constructor still finds a constructed registry.
    static Registry registry;
    return registry;
}

// Set on the thread that registers the framework's tables, so that the registration it makes does not wait
// for itself.
thread_local bool registeringFramework = false;

// The framework's tables are registered the first time anything asks for type information. Doing it here,
// rather than from static constructors, keeps them even though nothing else refers to their source file.
void EnsureFrameworkTables() {
    // Entering call_once again on the same flag from inside its own callback would deadlock, so
    // the nested call returns and works with the tables registered so far.
    if (registeringFramework) {
        return;
    }
    static std::once_flag once;
    // Other threads wait here until the tables are complete. If the registration throws, the flag
    // stays unset and the next call tries again; tables that were already stored are then found by
    // type and kept.
    std::call_once(once, [] {
        registeringFramework = true;
        try {
            detail::RegisterFrameworkClassInfo();
        } catch (...) {
            // Without this reset the thread would return early on its next call and the retry
            // would never run there.
            registeringFramework = false;
            throw;
        }
        registeringFramework = false;
    });
}

TypeInfo MakeType(TypeKind kind, const char* name, int64_t minValue, int64_t maxValue) {
    TypeInfo type;
    type.Kind = kind;
    type.Name = name;
    type.MinValue = minValue;
    type.MaxValue = maxValue;
    return type;
}

// Counts the properties of a table and its ancestors, 0 for null. For a base table this is the
// first index free for the derived class's own properties.
size_t PropertyCount(const ClassInfo* info) {
    size_t count = 0;
    for (; info; info = info->Parent) {
        count += info->Properties.size();
    }
    return count;
}

// The C++ name of Type without namespaces ("kx::fw::Foo<kx::Bar>" gives "Foo<kx::Bar>").
std::string PlainClassName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. When it
    // fails, the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    const std::string full = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
    size_t start = 0;
    // Only a "::" outside brackets moves the start. In "kx::fw::Foo<kx::Bar>" start becomes 4,
    // then 8, and the "::" at depth 1 is passed over. Counting parentheses too keeps "(anonymous
    // namespace)::Foo" working, which gives "Foo".
    int depth = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return full.substr(start);
}

// Never returns, which is why the callers can go on to call the accessor without an else branch.
[[noreturn]] void MissingAccessor(const PropInfo& prop, const char* what) {
    throw EPropertyError("Property " + prop.Name + " cannot be " + what);
}

// Ordinal values outside the property type's range would reach the setter as a different value after the
// cast to the property's C++ type: refuse them here.
void CheckOrdinalRange(const PropInfo& prop, int64_t value) {
    const TypeInfo* type = prop.PropType;
    if (!type) {
        return;
    }
    bool inRange = true;
    switch (type->Kind) {
    case TypeKind::tkInteger:
    case TypeKind::tkChar:
    case TypeKind::tkWChar:
    case TypeKind::tkEnumeration:
        // A minimum above the maximum means that no range is enforced. An enumeration registered
        // without identifiers has the range 0 to -1 and so accepts any value.
        inRange = type->MinValue > type->MaxValue || (value >= type->MinValue && value <= type->MaxValue);
        break;
    case TypeKind::tkSet: {
        const int64_t top = type->ElementType ? type->ElementType->MaxValue : 63;
        // A set is a bit mask with one bit per element: with a highest element of 2 the limit is 1
        // << 3, so 0 to 7 pass. From 62 upwards the shift would overflow int64_t, so there any
        // non-negative value passes.
        inRange = value >= 0 && (top >= 62 || value < (int64_t{1} << (top + 1)));
        break;
    }
    default:
        break;
    }
    if (!inRange) {
        throw EPropertyError("The value " + std::to_string(value) + " is out of range for property " + prop.Name);
    }
}

} // namespace

const TypeInfo* IntegerType() {
    static const TypeInfo type = MakeType(TypeKind::tkInteger, "Integer", INT32_MIN, INT32_MAX);
    return &type;
}
// The names stand in value order, because GetEnumName and GetEnumValue turn a position in the list
// into a value: False is 0, True is 1.
const TypeInfo* BooleanType() {
    static const TypeInfo type = [] {
        TypeInfo boolean = MakeType(TypeKind::tkEnumeration, "Boolean", 0, 1);
        boolean.EnumNames = {"False", "True"};
        return boolean;
    }();
    return &type;
}
const TypeInfo* CharType() {
    static const TypeInfo type = MakeType(TypeKind::tkChar, "Char", 0, 255);
    return &type;
}
const TypeInfo* WideCharType() {
    static const TypeInfo type = MakeType(TypeKind::tkWChar, "WideChar", 0, 65535);
    return &type;
}
// The two zeros are no limit: CheckOrdinalRange does not look at the bounds of this kind, nor at
// those of floats and variants.
const TypeInfo* StringType() {
    static const TypeInfo type = MakeType(TypeKind::tkLString, "string", 0, 0);
    return &type;
}
const TypeInfo* DoubleType() {
    static const TypeInfo type = MakeType(TypeKind::tkFloat, "Double", 0, 0);
    return &type;
}
const TypeInfo* VariantType() {
    static const TypeInfo type = MakeType(TypeKind::tkVariant, "Variant", 0, 0);
    return &type;
}

// The first call for a name defines the type; later calls get the same object and their
// identifiers are ignored.
const TypeInfo* EnumerationType(const std::string& name, std::vector<std::string> identifiers) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto& slot = registry.enumerations[name];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->Kind = TypeKind::tkEnumeration;
        slot->Name = name;
        slot->MinValue = 0;
        // Has to be computed before the identifiers are moved away on the next line. Three
        // identifiers give the range 0 to 2.
        slot->MaxValue = static_cast<int64_t>(identifiers.size()) - 1;
        slot->EnumNames = std::move(identifiers);
    }
    return slot.get();
}

// Keeps the element type by pointer, so it must live as long as the registry. The bounds copied
// from it are those of an element, not of the mask; CheckOrdinalRange derives the mask's limit
// from ElementType.
const TypeInfo* SetType(const std::string& name, const TypeInfo* elementType) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto& slot = registry.sets[name];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->Kind = TypeKind::tkSet;
        slot->Name = name;
        slot->ElementType = elementType;
        slot->MinValue = elementType ? elementType->MinValue : 0;
        slot->MaxValue = elementType ? elementType->MaxValue : 0;
    }
    return slot.get();
}

const TypeInfo* FloatTypeOf(const std::string& name, FloatType floatType) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto& slot = registry.floats[name];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->Kind = TypeKind::tkFloat;
        slot->Name = name;
        slot->Float = floatType;
    }
    return slot.get();
}

// Can be called before the class is registered: the type is then made with a null Class, and
// callers holding the pointer see the table once RegisterClassInfo has linked it.
const TypeInfo* ClassType(const std::string& className) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto& slot = registry.classes[className];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->Kind = TypeKind::tkClass;
        slot->Name = className;
        const auto found = registry.byName.find(className);
        slot->Class = found == registry.byName.end() ? nullptr : found->second;
    }
    return slot.get();
}

// True when at least one kind of setter is present. It does not tell which, so a particular
// Set...Prop call can still throw.
bool PropInfo::HasWriter() const {
    return SetOrdinal || SetFloat || SetString || SetVariant || SetObject;
}

// Compares addresses, which works because a registered class has a single table. A class counts as
// inheriting from itself; a null ancestor answers false.
bool ClassInfo::InheritsFrom(const ClassInfo* ancestor) const {
    if (!ancestor) {
        return false;
    }
    for (const ClassInfo* info = this; info; info = info->Parent) {
        if (info == ancestor) {
            return true;
        }
    }
    return false;
}

const ClassInfo* RegisterClassInfo(const std::type_info& type, ClassInfo info) {
    // Must come before the lock. Otherwise this thread could hold the lock while waiting for the
    // once flag, and the thread registering the framework's tables would wait for the lock.
    EnsureFrameworkTables();
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto known = registry.byType.find(std::type_index(type));
    // A second registration of the same C++ type changes nothing: the new table is dropped and the
    // first one returned.
    if (known != registry.byType.end()) {
        return known->second;
    }
    // A Parent pointer given by the caller takes precedence over ParentName. With neither, the
    // class becomes a root.
    if (!info.Parent && !info.ParentName.empty()) {
        const auto base = registry.byName.find(info.ParentName);
        if (base == registry.byName.end()) {
            throw EPropertyError("The base class " + info.ParentName + " of " + info.ClassName +
                                 " has no published-property table");
        }
        info.Parent = base->second;
    }
    if (info.Parent) {
        info.ParentName = info.Parent->ClassName;
    }
    const size_t inherited = PropertyCount(info.Parent);
    // Numbering continues after the inherited properties: with 5 in the ancestors, the class's own
    // get 5, 6, 7 and so on. It is done before the table is stored, since from then on it is
    // handed out as const.
    for (size_t i = 0; i < info.Properties.size(); ++i) {
        info.Properties[i].NameIndex = static_cast<int16_t>(inherited + i);
    }
    registry.tables.push_back(std::make_unique<ClassInfo>(std::move(info)));
    const ClassInfo* kept = registry.tables.back().get();
    registry.byType.emplace(std::type_index(type), kept);
    // emplace does not replace an entry: if two C++ types use the same class name, a search by
    // name finds the first one registered, while byType still tells them apart.
    registry.byName.emplace(kept->ClassName, kept);
    // A class type made before its class registered now knows the table.
    const auto classType = registry.classes.find(kept->ClassName);
    if (classType != registry.classes.end() && !classType->second->Class) {
        classType->second->Class = kept;
    }
    return kept;
}

// There is no fallback to a base class: a type without a table of its own answers null, as does a
// null object.
const ClassInfo* GetClassInfo(const Object* object) {
    if (!object) {
        return nullptr;
    }
    EnsureFrameworkTables();
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.byType.find(std::type_index(typeid(*object)));
    return found == registry.byType.end() ? nullptr : found->second;
}

const ClassInfo* FindClassInfo(const std::string& className) {
    EnsureFrameworkTables();
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.byName.find(className);
    return found == registry.byName.end() ? nullptr : found->second;
}

std::string ClassNameOf(const Object* object) {
    if (!object) {
        return {};
    }
    if (const ClassInfo* info = GetClassInfo(object)) {
        return info->ClassName;
    }
    return PlainClassName(typeid(*object));
}

std::vector<const PropInfo*> GetPropList(const Object* object, TypeKinds kinds) {
    std::vector<const PropInfo*> list;
    const ClassInfo* info = GetClassInfo(object);
    std::vector<const ClassInfo*> chain;
    for (; info; info = info->Parent) {
        chain.push_back(info);
    }
    // The chain was collected from the class up to its root, so walking it backwards lists
    // inherited properties first, in the same order as NameIndex. An object without a table gives
    // an empty list.
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        for (const PropInfo& prop : (*level)->Properties) {
            if (kinds & KindBit(prop.Kind())) {
                list.push_back(&prop);
            }
        }
    }
    return list;
}

const PropInfo* GetPropInfo(const Object* object, const std::string& name) {
    for (const PropInfo* prop : GetPropList(object)) {
        if (SameText(prop->Name, name)) {
            return prop;
        }
    }
    return nullptr;
}

int64_t GetOrdProp(Object& object, const PropInfo& prop) {
    if (!prop.GetOrdinal) {
        MissingAccessor(prop, "read as an ordinal value");
    }
    return prop.GetOrdinal(object);
}

// Both checks come before the setter, so a refused value leaves the object untouched.
void SetOrdProp(Object& object, const PropInfo& prop, int64_t value) {
    if (!prop.SetOrdinal) {
        MissingAccessor(prop, "written as an ordinal value");
    }
    CheckOrdinalRange(prop, value);
    prop.SetOrdinal(object, value);
}

long double GetFloatProp(Object& object, const PropInfo& prop) {
    if (!prop.GetFloat) {
        MissingAccessor(prop, "read as a floating-point value");
    }
    return prop.GetFloat(object);
}

void SetFloatProp(Object& object, const PropInfo& prop, long double value) {
    if (!prop.SetFloat) {
        MissingAccessor(prop, "written as a floating-point value");
    }
    prop.SetFloat(object, value);
}

std::string GetStrProp(Object& object, const PropInfo& prop) {
    if (!prop.GetString) {
        MissingAccessor(prop, "read as text");
    }
    return prop.GetString(object);
}

void SetStrProp(Object& object, const PropInfo& prop, const std::string& value) {
    if (!prop.SetString) {
        MissingAccessor(prop, "written as text");
    }
    prop.SetString(object, value);
}

Variant GetVariantProp(Object& object, const PropInfo& prop) {
    if (!prop.GetVariant) {
        MissingAccessor(prop, "read as a variant");
    }
    return prop.GetVariant(object);
}

void SetVariantProp(Object& object, const PropInfo& prop, const Variant& value) {
    if (!prop.SetVariant) {
        MissingAccessor(prop, "written as a variant");
    }
    prop.SetVariant(object, value);
}

Object* GetObjectProp(Object& object, const PropInfo& prop) {
    if (!prop.GetObject) {
        MissingAccessor(prop, "read as an object");
    }
    return prop.GetObject(object);
}

// A null value is passed on like any other; its meaning is up to the property's setter.
void SetObjectProp(Object& object, const PropInfo& prop, Object* value) {
    if (!prop.SetObject) {
        MissingAccessor(prop, "written as an object");
    }
    prop.SetObject(object, value);
}

std::string GetEnumName(const TypeInfo* type, int64_t value) {
    if (!type || value < type->MinValue || value > type->MaxValue) {
        return {};
    }
    const auto index = static_cast<size_t>(value - type->MinValue);
    // The bounds can be wider than the list of names, as for Integer, which has none; such values
    // give an empty string too.
    return index < type->EnumNames.size() ? type->EnumNames[index] : std::string();
}

// Answers -1 for a null type or an unknown name. That cannot be mistaken for a member of Boolean
// or of a type made by EnumerationType, whose values start at 0.
int64_t GetEnumValue(const TypeInfo* type, const std::string& name) {
    if (!type) {
        return -1;
    }
    for (size_t i = 0; i < type->EnumNames.size(); ++i) {
        if (SameText(type->EnumNames[i], name)) {
            return type->MinValue + static_cast<int64_t>(i);
        }
    }
    return -1;
}

} // namespace kx::fw
