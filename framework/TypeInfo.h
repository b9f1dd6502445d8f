#pragma once

#include "framework/Exception.h"
#include "framework/Persistent.h"
#include "framework/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

// Published-property type information: what a settings filer needs to list an object's published
// properties and to get and set them by kind. Classes describe themselves in plain tables they register
// once (RegisterClassInfo); an object's table is found by its dynamic type, and a class that registered
// none answers no table. A table names its class and its base class; the published properties of a class
// are its base's, in the base's order, followed by its own in declaration order.
namespace kx::fw {

enum class TypeKind : uint8_t {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray
};

// A set of type kinds, one bit per kind (bit = 1 << kind).
using TypeKinds = uint32_t;
constexpr TypeKinds KindBit(TypeKind kind) {
    return TypeKinds{1} << static_cast<unsigned>(kind);
}
constexpr TypeKinds tkAny = 0x3FFFF;
// Every kind but unknown and method: what the filer persists.
constexpr TypeKinds tkProperties = tkAny & ~KindBit(TypeKind::tkUnknown) & ~KindBit(TypeKind::tkMethod);

enum class FloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

struct ClassInfo;

// One type: its kind and name, and what the kind needs.
struct TypeInfo {
    TypeKind Kind = TypeKind::tkUnknown;
    std::string Name;
    // Ordinal kinds: the value range. Enumerations: the identifiers of MinValue..MaxValue in order.
    int64_t MinValue = 0;
    int64_t MaxValue = 0;
    std::vector<std::string> EnumNames;
    // Sets: the element type (an enumeration). The set's value is a bit mask, bit n = element ordinal n.
    const TypeInfo* ElementType = nullptr;
    FloatType Float = FloatType::ftDouble;
    // Classes: the class's table, when it registered one.
    const ClassInfo* Class = nullptr;
};

// The shared types of the common kinds.
const TypeInfo* IntegerType();  // 32-bit signed integer
const TypeInfo* BooleanType();  // the enumeration False, True
const TypeInfo* CharType();     // one 8-bit character
const TypeInfo* WideCharType(); // one 16-bit character
const TypeInfo* StringType();   // a long string (tkLString)
const TypeInfo* DoubleType();   // ftDouble
const TypeInfo* VariantType();
// An enumeration type made once per name (later calls with the same name answer the first one).
const TypeInfo* EnumerationType(const std::string& name, std::vector<std::string> identifiers);
const TypeInfo* SetType(const std::string& name, const TypeInfo* elementType);
const TypeInfo* FloatTypeOf(const std::string& name, FloatType floatType);
// The class type of a registered class, or of a class by name whose table is not (yet) registered.
const TypeInfo* ClassType(const std::string& className);

// One published property. Accessors take the object the property belongs to (of the class that published
// it or a descendant); only those of the property's kind are set: ordinal for integer, character,
// enumeration, set, wide character and Boolean; float; string (short and long strings); variant; object.
struct PropInfo {
    const TypeInfo* PropType = nullptr;
    std::string Name;
    bool Stored = true;
    int32_t Index = INT32_MIN;   // INT32_MIN: no index
    int32_t Default = INT32_MIN; // INT32_MIN: no default
    int16_t NameIndex = 0;       // position among the class's published properties (base's first)
    std::function<int64_t(Object&)> GetOrdinal;
    std::function<void(Object&, int64_t)> SetOrdinal;
    std::function<long double(Object&)> GetFloat;
    std::function<void(Object&, long double)> SetFloat;
    std::function<std::string(Object&)> GetString;
    std::function<void(Object&, const std::string&)> SetString;
    std::function<Variant(Object&)> GetVariant;
    std::function<void(Object&, const Variant&)> SetVariant;
    std::function<Object*(Object&)> GetObject;
    std::function<void(Object&, Object*)> SetObject;

    TypeKind Kind() const { return PropType ? PropType->Kind : TypeKind::tkUnknown; }
    bool HasWriter() const;
};

struct ClassInfo {
    std::string ClassName;
    // The base class's table; when null, the table registered under ParentName (none when that is empty).
    const ClassInfo* Parent = nullptr;
    std::string ParentName;
    // The class's own published properties, in declaration order.
    std::vector<PropInfo> Properties;
    // This class or a descendant of Ancestor.
    bool InheritsFrom(const ClassInfo* ancestor) const;
};

// Registers the table of the class whose dynamic type is Type (typeid(Class)); the base is the Parent
// given or else found by ParentName among the registered tables (EPropertyError when no table has that
// name). Each property's NameIndex is set. A class registered twice keeps its first table. Answers the
// table kept.
const ClassInfo* RegisterClassInfo(const std::type_info& type, ClassInfo info);
template <class C> const ClassInfo* RegisterClassInfo(ClassInfo info) {
    return RegisterClassInfo(typeid(C), std::move(info));
}
// The table of Object's dynamic type; null when its class registered none (or Object is null).
const ClassInfo* GetClassInfo(const Object* object);
const ClassInfo* FindClassInfo(const std::string& className);
// The class name of Object: its table's, or else its C++ class name without namespaces; "" for null.
std::string ClassNameOf(const Object* object);

// The published properties of Object whose kind is in Kinds, base class first, in declaration order;
// empty for an object whose class registered no table.
std::vector<const PropInfo*> GetPropList(const Object* object, TypeKinds kinds = tkAny);
const PropInfo* GetPropInfo(const Object* object, const std::string& name);

// Getting and setting by kind. A property without the accessor asked for raises EPropertyError naming it;
// a value the setter refuses raises what the setter raises.
int64_t GetOrdProp(Object& object, const PropInfo& prop);
void SetOrdProp(Object& object, const PropInfo& prop, int64_t value);
long double GetFloatProp(Object& object, const PropInfo& prop);
void SetFloatProp(Object& object, const PropInfo& prop, long double value);
std::string GetStrProp(Object& object, const PropInfo& prop);
void SetStrProp(Object& object, const PropInfo& prop, const std::string& value);
Variant GetVariantProp(Object& object, const PropInfo& prop);
void SetVariantProp(Object& object, const PropInfo& prop, const Variant& value);
Object* GetObjectProp(Object& object, const PropInfo& prop);
void SetObjectProp(Object& object, const PropInfo& prop, Object* value);

// The identifier of an enumeration value, or "" outside the range; the value of an identifier (compared
// without regard to case), or -1 when the type has none.
std::string GetEnumName(const TypeInfo* type, int64_t value);
int64_t GetEnumValue(const TypeInfo* type, const std::string& name);

class EPropertyError : public Exception {
public:
    using Exception::Exception;
};

// Ready-made accessors for the common shapes, for classes filling their tables: Get is a const member
// function (or any callable taking const C&), Set a member function taking the value (or any callable
// taking C& and the value). The object is cast to C with dynamic_cast; an object of another class raises
// EPropertyError.
template <class C, class Get, class Set> PropInfo OrdinalProp(const TypeInfo* type, std::string name, Get get, Set set);
template <class C, class Get, class Set> PropInfo FloatProp(const TypeInfo* type, std::string name, Get get, Set set);
template <class C, class Get, class Set> PropInfo StringProp(std::string name, Get get, Set set);
// An owned sub-object (Font, a string list, a collection): Get answers its address; Set, when given,
// receives the new object to copy from.
template <class C, class Get> PropInfo ObjectProp(const TypeInfo* type, std::string name, Get get);

} // namespace kx::fw

#include "framework/TypeInfoAccessors.h"
