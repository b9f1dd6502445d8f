/*
 * Builds PropInfo entries whose accessors are closures over the callables a class supplies. Each
 * closure first casts the object through CastForProperty and then calls through std::invoke, so
 * member function pointers and plain callables both work. The closures keep their own copies of
 * the name and callables, and accessors of other kinds stay empty. TypeInfo.h includes this header
 * at its end, because the code here needs the declarations made there.
 */
#pragma once

// Framework-internal: the templates of TypeInfo.h's ready-made accessors.
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace kx::fw::detail {

// Casting the pointer rather than the reference gives null on a mismatch instead of std::bad_cast,
// so the error can name the property.
template <class C> C& CastForProperty(Object& object, const std::string& name) {
    C* typed = dynamic_cast<C*>(&object);
    if (!typed) {
        throw EPropertyError("The object has no property " + name);
    }
    return *typed;
}

template <class C, class Set, class Value> void InvokeSetter(Set& set, C& object, Value&& value) {
    std::invoke(set, object, std::forward<Value>(value));
}

} // namespace kx::fw::detail

namespace kx::fw {

template <class C, class Get, class Set>
PropInfo OrdinalProp(const TypeInfo* type, std::string name, Get get, Set set) {
    PropInfo info;
    info.PropType = type;
    info.Name = name;
    // The cast to int64_t lets the getter return an enumeration, bool or character; true becomes
    // 1.
    info.GetOrdinal = [get, name](Object& object) -> int64_t {
        const auto value = std::invoke(get, static_cast<const C&>(detail::CastForProperty<C>(object, name)));
        return static_cast<int64_t>(value);
    };
    // The setter takes the getter's type; the getter itself is not needed for that.
    using Value = std::decay_t<std::invoke_result_t<Get, const C&>>;
    // The cast back to the getter's type means a bool property receives true for any nonzero
    // ordinal.
    info.SetOrdinal = [set, name](Object& object, int64_t value) {
        std::invoke(set, detail::CastForProperty<C>(object, name), static_cast<Value>(value));
    };
    return info;
}

template <class C, class Get, class Set>
PropInfo FloatProp(const TypeInfo* type, std::string name, Get get, Set set) {
    PropInfo info;
    info.PropType = type;
    info.Name = name;
    info.GetFloat = [get, name](Object& object) -> long double {
        return static_cast<long double>(
            std::invoke(get, static_cast<const C&>(detail::CastForProperty<C>(object, name))));
    };
    // The setter takes the getter's type; the getter itself is not needed for that.
    using Value = std::decay_t<std::invoke_result_t<Get, const C&>>;
    // The value is narrowed to the getter's type, so a double property keeps only double
    // precision.
    info.SetFloat = [set, name](Object& object, long double value) {
        std::invoke(set, detail::CastForProperty<C>(object, name), static_cast<Value>(value));
    };
    return info;
}

template <class C, class Get, class Set> PropInfo StringProp(std::string name, Get get, Set set) {
    PropInfo info;
    info.PropType = StringType();
    info.Name = name;
    info.GetString = [get, name](Object& object) -> std::string {
        return std::string(std::invoke(get, static_cast<const C&>(detail::CastForProperty<C>(object, name))));
    };
    info.SetString = [set, name](Object& object, const std::string& value) {
        std::invoke(set, detail::CastForProperty<C>(object, name), value);
    };
    return info;
}

template <class C, class Get> PropInfo ObjectProp(const TypeInfo* type, std::string name, Get get) {
    PropInfo info;
    info.PropType = type;
    info.Name = name;
    // The object is passed non-const so that the getter can hand out a modifiable sub-object.
    info.GetObject = [get, name](Object& object) -> Object* {
        return std::invoke(get, detail::CastForProperty<C>(object, name));
    };
    return info;
}

} // namespace kx::fw
