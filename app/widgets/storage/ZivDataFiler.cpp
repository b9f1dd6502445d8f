/*
 * Turns the published properties of objects into text items of a settings store and applies such
 * items back to the objects. A property list enumerates an object, and the filer handles each
 * entry by its kind, going into nested objects through a further filer on the same store and
 * section. Filing by a stored-item list depends on components attached to it beforehand, because
 * the component objects, not the names in the text, decide what is filed. The item prefix is state
 * shared by the name building and the nested filers, so whoever changes it midway has to put it
 * back. Storing lets failures through, while loading one property absorbs them.
 */
#include "app/widgets/storage/ZivDataFiler.h"

#include "app/widgets/base/ZivCollection.h"
#include "app/widgets/base/Zivstr.h"
#include "app/widgets/storage/ZivClassInfo.h"
#include "framework/RegionalSettings.h"
#include "framework/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace kx::widgets {

namespace {

using fw::TypeKind;

// A name in a property list is at most this long; a longer prefixed name is cut.
constexpr size_t kMaxPropName = 255;
// A string-list section claiming this many strings or more is taken as damaged: reading that many items
// would hang the program and take memory without bound, so the list is left as it was.
constexpr int32_t kMaxStoredStrings = 1 << 20;

// The whole text as a 32-bit integer (an optional sign, decimal digits); nothing otherwise.
bool ParseInt32(const std::string& text, int32_t& value) {
    // from_chars takes a leading minus but no leading plus, so the plus is stepped over by hand:
    // "+12" is read as 12.
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return false; // "+-5" is no integer
        }
    }
    // from_chars stops at the first character that is no digit, so the test on end is what refuses
    // "12x". By then value already holds 12, so a caller must not use value after a false result.
    // A number beyond 32 bits is reported as an error.
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last;
}

// The kinds the filer reads and writes as text; the others are skipped.
bool IsPersisted(TypeKind kind) {
    // tkClass counts as persisted although it has no text of its own: its content is filed through
    // the nested object.
    switch (kind) {
    case TypeKind::tkInteger:
    case TypeKind::tkChar:
    case TypeKind::tkEnumeration:
    case TypeKind::tkFloat:
    case TypeKind::tkString:
    case TypeKind::tkSet:
    case TypeKind::tkClass:
    case TypeKind::tkWChar:
    case TypeKind::tkLString:
    case TypeKind::tkVariant:
        return true;
    default:
        return false;
    }
}

// A property the filer reads and writes: one of the persisted kinds, and not marked as kept elsewhere (a
// component's Name, which a settings file must never change).
bool IsFiled(const fw::PropInfo& info) {
    return info.Stored && IsPersisted(info.Kind());
}

// Kinds whose value is written and read even when its text is empty.
bool IsTextKind(TypeKind kind) {
    return kind == TypeKind::tkString || kind == TypeKind::tkLString || kind == TypeKind::tkWChar;
}

// The shortest text that reads back to the same value of the property's float type, with the regional
// decimal separator.
std::string FloatToText(long double value, fw::FloatType floatType) {
    // The value is narrowed to the property's own type before it is written, because the shortest
    // text depends on the type. A float 0.1 gives "0.1" as a float, but as a long double it would
    // need a long run of digits to tell it from its neighbours.
    char buffer[64];
    std::to_chars_result result{};
    switch (floatType) {
    case fw::FloatType::ftSingle:
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value), std::chars_format::general);
        break;
    case fw::FloatType::ftExtended:
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
        break;
    default:
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general);
        break;
    }
    std::string text(buffer, result.ptr);
    // to_chars ignores the locale and writes a point, so the regional separator is put in
    // afterwards.
    const char separator = fw::CurrentRegionalSettings().DecimalSeparator;
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// Reads what FloatToText writes; false for text that is no number, and for "nan", "inf" and values beyond
// the range of the property's float type (a damaged file), which the property could not hold.
bool TextToFloat(const std::string& text, fw::FloatType floatType, long double& value) {
    std::string plain = text;
    const char separator = fw::CurrentRegionalSettings().DecimalSeparator;
    // With a comma as separator, "1,5" becomes "1.5" for from_chars, while a text that already has
    // a point is refused instead of being taken as a number.
    if (separator != '.') {
        if (plain.find('.') != std::string::npos) {
            return false;
        }
        std::replace(plain.begin(), plain.end(), separator, '.');
    }
    const char* first = plain.data();
    const char* last = first + plain.size();
    if (first != last && *first == '+') {
        ++first;
    }
    if (first == last) {
        return false;
    }
    // from_chars also accepts "inf" and "nan" as valid numbers, so a successful parse still needs
    // the isfinite test.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return false;
    }
    // The text was parsed as a long double, so a value may be fine there and still not fit the
    // property: 1e39 parses but is above the largest float, about 3.4e38. For ftExtended the parse
    // itself has already checked the range.
    switch (floatType) {
    case fw::FloatType::ftSingle:
        return std::fabs(value) <= std::numeric_limits<float>::max();
    case fw::FloatType::ftExtended:
        return true;
    default:
        return std::fabs(value) <= std::numeric_limits<double>::max();
    }
}

// "[a,b]": the identifiers of the members, lowest ordinal first.
std::string SetToText(const fw::TypeInfo* setType, int64_t mask) {
    // Bit n of the mask stands for the element of ordinal n. With TZivFormStateOption as the
    // element type, mask 5 has bits 0 and 2 and gives "[fsState,fsNoSize]". An empty set gives
    // "[]", which is not empty text, so StoreProperty still writes it and an emptied set can be
    // told from an absent item.
    std::string text = "[";
    const fw::TypeInfo* element = setType ? setType->ElementType : nullptr;
    bool first = true;
    for (int ordinal = 0; element && ordinal < 32; ++ordinal) {
        if ((mask & (int64_t{1} << ordinal)) == 0) {
            continue;
        }
        const std::string name = fw::GetEnumName(element, ordinal);
        if (name.empty()) {
            continue;
        }
        if (!first) {
            text += ',';
        }
        text += name;
        first = false;
    }
    return text + "]";
}

// The words of the text that name an element of ordinal 0..31 become members; other words are skipped.
int64_t TextToSet(const fw::TypeInfo* setType, const std::string& text) {
    // Brackets, commas and blanks all separate words, so "[fsState, fsNoSize]" yields ordinals 0
    // and 2 and the mask 1 | 4 = 5. "[]" holds no word and gives 0, as does a set type without an
    // element type.
    const fw::TypeInfo* element = setType ? setType->ElementType : nullptr;
    int64_t mask = 0;
    size_t position = 0;
    auto isSeparator = [](char c) { return c == ' ' || c == ',' || c == '[' || c == ']'; };
    while (element && position < text.size()) {
        while (position < text.size() && isSeparator(text[position])) {
            ++position;
        }
        size_t end = position;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (end > position) {
            const int64_t ordinal = fw::GetEnumValue(element, text.substr(position, end - position));
            // The bounds keep the shift within the 32 members SetToText writes; a word with an
            // ordinal outside them adds nothing.
            if (ordinal >= 0 && ordinal <= 31) {
                mask |= int64_t{1} << ordinal;
            }
        }
        position = end;
    }
    return mask;
}

// Goes by the declared type of the property, not by the class of the object it holds, so a
// property declared with a descendant type is not expanded.
bool IsCollectionType(const fw::TypeInfo* type) {
    return type && type->Kind == TypeKind::tkClass && fw::SameText(type->Name, "TZivCollection");
}

std::string ItemKey(int index) {
    return "Item" + std::to_string(index);
}

// Frees the property lists a map from CreatePropertyList holds.
void FreeInfoLists(fw::StringList& map) {
    // The map holds bare pointers whose ownership CreatePropertyList handed over, so clearing the
    // map alone would leak the lists. This has to run once on every path that ends the use of a
    // map.
    for (int i = 0; i < map.Count(); ++i) {
        delete map.Objects(i);
        map.SetObjects(i, nullptr);
    }
    map.Clear();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The property list.

TZivPropertyList::TZivPropertyList(fw::Object* object, fw::TypeKinds filter, const std::string& prefix) {
    // The class tables must exist before GetPropList looks the object's class up. Registering here
    // covers every filer operation, since each of them enumerates properties through this
    // constructor.
    RegisterZivClassInfo();
    if (!object) {
        return;
    }
    for (const fw::PropInfo* info : fw::GetPropList(object, filter)) {
        auto entry = std::make_unique<TExPropInfo>();
        // The information is copied because the name may be prefixed below; changing it in place
        // would rename the property in the class table shared by all objects.
        entry->Info = *info;
        entry->Instance = object;
        if (!prefix.empty()) {
            entry->Info.Name = (prefix + "." + info->Name).substr(0, kMaxPropName);
        }
        items_.push_back(std::move(entry));
    }
    // Each collection is replaced by the properties of its items, which are appended after the plain
    // properties.
    for (int i = GetCount() - 1; i >= 0; --i) {
        // The loop runs downwards so that appending and deleting move no entry still to be
        // visited. With [A, Columns, B] and two items, the items' properties go to the end, then
        // Delete(1) leaves [A, B, Columns[0]..., Columns[1]...]. The pointer leads to the entry
        // itself and not to a slot of the vector, so it stays valid while items_ grows.
        TExPropInfo* entry = items_[static_cast<size_t>(i)].get();
        if (!IsCollectionType(entry->Info.PropType)) {
            continue;
        }
        // A collection property that holds no object adds nothing, but its entry is removed below
        // all the same.
        auto* collection = dynamic_cast<TZivCollection*>(fw::GetObjectProp(*entry->Instance, entry->Info));
        for (int j = 0; collection && j < collection->GetCount(); ++j) {
            // The item's own list is built with the prefix "Columns[0]", giving names such as
            // "Columns[0].Width". A collection inside the item is expanded by that inner
            // constructor, so the appended entries need no further pass here.
            TZivPropertyList itemList(collection->GetItem(j), fw::tkProperties,
                                      entry->Info.Name + "[" + std::to_string(j) + "]");
            for (int k = 0; k < itemList.GetCount(); ++k) {
                // The entry is copied because itemList frees its own at the end of this round. The
                // copy's Instance is the collection item, which is not owned, so the list must not
                // be used after the item is gone.
                items_.push_back(std::make_unique<TExPropInfo>(*itemList.Get(k)));
            }
        }
        Delete(i);
    }
}

TZivPropertyList::~TZivPropertyList() = default;

// An index out of range throws std::out_of_range, a negative one included, since it becomes a huge
// unsigned number. The entry stays owned by the list.
TExPropInfo* TZivPropertyList::Get(int index) const {
    return items_.at(static_cast<size_t>(index)).get();
}

TExPropInfo* TZivPropertyList::Find(const std::string& name) const {
    for (const auto& entry : items_) {
        if (fw::SameText(entry->Info.Name, name)) {
            return entry.get();
        }
    }
    return nullptr;
}

bool TZivPropertyList::Contains(const TExPropInfo* entry) const {
    if (!entry) {
        return false;
    }
    // Types are compared by the address of their description. Neither the instances nor the values
    // count, so the same property of two different objects matches.
    return std::any_of(items_.begin(), items_.end(), [entry](const auto& own) {
        return own->Info.PropType == entry->Info.PropType && fw::SameText(own->Info.Name, entry->Info.Name);
    });
}

void TZivPropertyList::Intersect(const TZivPropertyList& other) {
    // Going downwards, a deletion shifts only entries that have been checked already.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (!other.Contains(Get(i))) {
            Delete(i);
        }
    }
}

// Frees the entry, so a pointer obtained from Get or Find for it must not be used afterwards.
void TZivPropertyList::Delete(int index) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    items_.erase(items_.begin() + index);
}

// ---------------------------------------------------------------------------------------------------------------
// The filer.

TZivDataFiler::~TZivDataFiler() = default;

// NestedFiler creates its filer through this. A descendant that overrides reading, writing or item
// naming has to override this as well, or nested objects would be filed by the base class rules.
std::unique_ptr<TZivDataFiler> TZivDataFiler::CreateDataFiler() {
    return std::make_unique<TZivDataFiler>();
}

void TZivDataFiler::EraseSection(const std::string& section) {
    if (store_) {
        store_->EraseSection(section);
    }
}

// No separator is added here: a prefix that needs a "." must already end in one, as
// FilePropertiesOf arranges.
std::string TZivDataFiler::GetItemName(const std::string& name) {
    return itemPrefix_ + name;
}

std::string TZivDataFiler::ReadString(const std::string& section, const std::string& item,
                                      const std::string& defaultValue) {
    return store_ ? store_->ReadString(section, item, defaultValue) : std::string();
}

void TZivDataFiler::WriteString(const std::string& section, const std::string& item, const std::string& value) {
    if (store_) {
        store_->WriteString(section, item, value);
    }
}

// For all kinds but tkClass this only reads the property. LoadProperty passes false for storing,
// since it wants the present value as a default and must not write a nested object to the store on
// the way.
std::string TZivDataFiler::PropertyText(const TExPropInfo& entry, bool storing) {
    fw::Object& object = *entry.Instance;
    const fw::PropInfo& info = entry.Info;
    switch (info.Kind()) {
    case TypeKind::tkInteger:
        // Narrowing to 32 bits keeps the text within the range ParseInt32 reads back.
        return std::to_string(static_cast<int32_t>(fw::GetOrdProp(object, info)));
    case TypeKind::tkChar:
        return std::string(1, static_cast<char>(fw::GetOrdProp(object, info)));
    case TypeKind::tkEnumeration:
        return fw::GetEnumName(info.PropType, fw::GetOrdProp(object, info));
    case TypeKind::tkFloat:
        return FloatToText(fw::GetFloatProp(object, info), info.PropType->Float);
    case TypeKind::tkString:
    case TypeKind::tkLString:
        return fw::GetStrProp(object, info);
    case TypeKind::tkWChar:
        return std::string(1, static_cast<char>(fw::GetOrdProp(object, info) & 0xFF));
    case TypeKind::tkVariant:
        return fw::GetVariantProp(object, info).AsString();
    case TypeKind::tkSet:
        return SetToText(info.PropType, fw::GetOrdProp(object, info));
    case TypeKind::tkClass:
        // The nested object is written as a side effect, and the empty text returned then tells
        // StoreProperty to write no item for the property itself.
        if (storing) {
            StoreObjectProperty(entry);
        }
        return {};
    default:
        return {};
    }
}

void TZivDataFiler::ApplyPropertyText(const TExPropInfo& entry, const std::string& text) {
    fw::Object& object = *entry.Instance;
    const fw::PropInfo& info = entry.Info;
    switch (info.Kind()) {
    case TypeKind::tkInteger: {
        // Text that is no 32-bit integer (a damaged file) leaves the value as it was rather than resetting
        // it to 0.
        int32_t value = 0;
        if (ParseInt32(text, value)) {
            fw::SetOrdProp(object, info, value);
        }
        break;
    }
    case TypeKind::tkChar:
        fw::SetOrdProp(object, info, text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        break;
    case TypeKind::tkEnumeration:
        // Names are compared without regard to case. Text that matches no name sets nothing, so
        // the property keeps its value. The inner break ends only this loop.
        for (int64_t value = info.PropType->MinValue; value <= info.PropType->MaxValue; ++value) {
            if (fw::SameText(fw::GetEnumName(info.PropType, value), text)) {
                fw::SetOrdProp(object, info, value);
                break;
            }
        }
        break;
    case TypeKind::tkFloat: {
        long double value = 0;
        if (TextToFloat(text, info.PropType->Float, value)) {
            fw::SetFloatProp(object, info, value);
        }
        break;
    }
    case TypeKind::tkString:
    case TypeKind::tkLString:
        fw::SetStrProp(object, info, text);
        break;
    case TypeKind::tkWChar:
        // Empty text has no first character to take, so the property is left alone.
        if (!text.empty()) {
            fw::SetOrdProp(object, info, static_cast<unsigned char>(text[0]));
        }
        break;
    case TypeKind::tkVariant:
        fw::SetVariantProp(object, info, fw::Variant(text));
        break;
    case TypeKind::tkSet:
        fw::SetOrdProp(object, info, TextToSet(info.PropType, text));
        break;
    case TypeKind::tkClass:
        // The text is not used: the nested object reads its own items and, for a string list, its
        // own section.
        LoadObjectProperty(entry);
        break;
    default:
        break;
    }
}

// A null entry is accepted because FilePropertiesOf passes on the result of Find, which is null
// when the component has no such property.
void TZivDataFiler::StoreProperty(const TExPropInfo* entry) {
    if (!entry || !entry->Instance || !IsFiled(entry->Info)) {
        return;
    }
    const std::string text = PropertyText(*entry, true);
    // Empty text is written only for the text kinds, where it is a real value. For a class
    // property it means that the content has been stored elsewhere, and for an enumeration that
    // the value has no name.
    if (!text.empty() || IsTextKind(entry->Info.Kind())) {
        WriteString(section_, GetItemName(entry->Info.Name), Trim(text));
    }
}

void TZivDataFiler::LoadProperty(const TExPropInfo* entry) {
    if (!entry || !entry->Instance || !IsFiled(entry->Info)) {
        return;
    }
    // The property's present value is the default, so an absent item leaves it as it is; any failure leaves
    // the property as it was and the next one is loaded.
    try {
        // Read with storing off, this becomes the default handed to the store, which is how an
        // absent item can be recognised below.
        std::string text = PropertyText(*entry, false);
        if (!text.empty() || IsTextKind(entry->Info.Kind())) {
            const std::string stored = ReadString(section_, GetItemName(entry->Info.Name), text);
            // An absent item (or one holding exactly the present text) changes nothing. Applying the text
            // anyway would not be a no-op: it would trim a string with blanks at its ends, turn a number
            // variant into a text one and cut a wide character to its low 8 bits.
            if (stored == text) {
                return;
            }
            text = Trim(stored);
        } else {
            text.clear();
        }
        // A class property arrives here with empty text and without any read of its own, and this
        // call is what loads its nested object.
        ApplyPropertyText(*entry, text);
    } catch (const std::exception&) {
    }
}

void TZivDataFiler::StoreObjectProperty(const TExPropInfo& entry) {
    fw::Object* object = fw::GetObjectProp(*entry.Instance, entry.Info);
    if (auto* strings = dynamic_cast<fw::StringList*>(object)) {
        // For section "Main", prefix "Edit1." and property "Lines" the strings go to the section
        // "Main.Edit1.Lines". LoadObjectProperty has to build the same name.
        const std::string listSection = section_ + "." + GetItemName(entry.Info.Name);
        // Erased first so that a list that shrank from five strings to two leaves no Item2 to
        // Item4 behind.
        EraseSection(listSection);
        if (strings->Count() > 0) {
            WriteString(listSection, "Count", std::to_string(strings->Count()));
            for (int i = 0; i < strings->Count(); ++i) {
                // Unlike the items StoreProperty writes, these strings are not trimmed, so blanks
                // at their ends are passed to the store.
                WriteString(listSection, ItemKey(i), strings->Strings(i));
            }
        }
    }
    if (object) {
        // A string list comes here too, for its published properties besides its strings. The
        // descent ends only where no filed class property holds an object, so a property that
        // refers back to an object further up has to be marked as not stored.
        std::unique_ptr<TZivDataFiler> nested = NestedFiler(entry.Info.Name);
        nested->StoreAllProperties(object);
    }
}

void TZivDataFiler::LoadObjectProperty(const TExPropInfo& entry) {
    fw::Object* object = fw::GetObjectProp(*entry.Instance, entry.Info);
    if (auto* strings = dynamic_cast<fw::StringList*>(object)) {
        const std::string listSection = section_ + "." + GetItemName(entry.Info.Name);
        int32_t count = 0;
        // A missing Count reads as "0". After a failed parse count may hold the digits read so
        // far, 12 for "12x", so it is put back to 0 to keep the list from being loaded.
        if (!ParseInt32(Trim(ReadString(listSection, "Count", "0")), count)) {
            count = 0;
        }
        // A count this large is a damaged section: nothing more is read and the list stays as it was.
        if (count > 0 && count < kMaxStoredStrings) {
            // The strings are collected apart and assigned in one step, so a failure while reading
            // leaves the property's list untouched. A missing item is added as an empty string,
            // which keeps the later ones at their index.
            fw::StringList loaded;
            for (int32_t i = 0; i < count; ++i) {
                loaded.Add(ReadString(listSection, ItemKey(i), ""));
            }
            strings->Assign(loaded);
        }
    }
    if (object) {
        std::unique_ptr<TZivDataFiler> nested = NestedFiler(entry.Info.Name);
        nested->LoadAllProperties(object);
    }
}

// The property name is joined to the prefix without a dot after it: prefix "Edit1." and property
// "Font" give "Edit1.Font", and the nested item "Size" is then filed as "Edit1.FontSize". Storing
// and loading both rely on this form, so changing it would leave settings already written unread.
// The section stays the same and the store is shared, not owned.
std::unique_ptr<TZivDataFiler> TZivDataFiler::NestedFiler(const std::string& propertyName) {
    std::unique_ptr<TZivDataFiler> nested = CreateDataFiler();
    nested->SetItemPrefix(itemPrefix_ + propertyName);
    nested->SetSection(section_);
    nested->SetStore(store_);
    return nested;
}

void TZivDataFiler::StoreAllProperties(fw::Object* object) {
    // The list gets no prefix because GetItemName puts the filer's own in front of each name. A
    // null object gives an empty list, so nothing is written.
    TZivPropertyList list(object, fw::tkProperties, "");
    for (int i = 0; i < list.GetCount(); ++i) {
        StoreProperty(list.Get(i));
    }
}

void TZivDataFiler::LoadAllProperties(fw::Object* object) {
    // The entries, those of collection items included, are gathered before the first property is
    // set. The objects they point to must therefore stay alive while the properties are loaded in
    // list order.
    TZivPropertyList list(object, fw::tkProperties, "");
    for (int i = 0; i < list.GetCount(); ++i) {
        LoadProperty(list.Get(i));
    }
}

std::unique_ptr<fw::StringList> TZivDataFiler::CreatePropertyList(fw::Component* form, fw::StringList* storedList) {
    auto map = std::make_unique<fw::StringList>();
    try {
        // With false the items are matched by their attached components, so UpdateStoredList must
        // have been called with true before, or the objects attached in another way. Items without
        // a live component are deleted from the caller's list here. The form is not consulted in
        // this mode.
        UpdateStoredList(form, storedList, false);
        if (!storedList) {
            return map;
        }
        map->SetSorted(true);
        for (int i = 0; i < storedList->Count(); ++i) {
            auto* component = dynamic_cast<fw::Component*>(storedList->Objects(i));
            // Several items may name one component, as "Edit1.Text" and "Edit1.Width" do; the
            // first of them creates the property list and the others share it.
            if (!component || map->IndexOf(component->Name()) >= 0) {
                continue;
            }
            auto list = std::make_unique<TZivPropertyList>(component, fw::tkProperties, "");
            // The list is released only after the map has taken the pointer, so a failure in
            // AddObject still frees it.
            map->AddObject(component->Name(), list.get());
            list.release();
        }
        return map;
    } catch (...) {
        // The map does not free its objects, so the lists made so far are freed before null
        // reports the failure.
        FreeInfoLists(*map);
        return nullptr;
    }
}

void TZivDataFiler::FilePropertiesOf(fw::Component* form, fw::StringList* storedList, bool storing) {
    std::unique_ptr<fw::StringList> map = CreatePropertyList(form, storedList);
    if (!map) {
        return;
    }
    // itemPrefix_ is overwritten for each item below, so it is restored on the normal path and on
    // the failing one; otherwise later calls on this filer would use the last component's name.
    const std::string oldPrefix = itemPrefix_;
    try {
        for (int i = 0; storedList && i < storedList->Count(); ++i) {
            std::string componentName;
            std::string propertyName;
            // The item is split at its first dot, so "Grid1.Columns[0].Width" looks for the
            // component "Grid1" and the property "Columns[0].Width", which is the name the
            // property list gives an expanded collection item.
            if (!ParseStoredItem(storedList->Strings(i), componentName, propertyName)) {
                continue;
            }
            itemPrefix_ = componentName;
            const int index = map->IndexOf(componentName);
            if (index < 0) {
                continue;
            }
            // With the dot added, GetItemName("Text") gives "Edit1.Text", the same text as the
            // stored item.
            itemPrefix_ += ".";
            // The cast needs no check because CreatePropertyList puts only property lists into the
            // map.
            const auto* list = static_cast<TZivPropertyList*>(map->Objects(index));
            if (storing) {
                StoreProperty(list->Find(propertyName));
            } else {
                LoadProperty(list->Find(propertyName));
            }
        }
    } catch (...) {
        // Reached mostly when storing, as LoadProperty absorbs standard exceptions itself. The
        // lists are freed before the failure is passed on to the caller.
        itemPrefix_ = oldPrefix;
        FreeInfoLists(*map);
        throw;
    }
    itemPrefix_ = oldPrefix;
    FreeInfoLists(*map);
}

void TZivDataFiler::StoreObjectsProps(fw::Component* form, fw::StringList* storedList) {
    FilePropertiesOf(form, storedList, true);
}

void TZivDataFiler::LoadObjectsProps(fw::Component* form, fw::StringList* storedList) {
    FilePropertiesOf(form, storedList, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Stored items.

std::string CreateStoredItem(const std::string& componentName, const std::string& propertyName) {
    // A missing half gives an empty text, which ParseStoredItem refuses, so no half-formed item
    // such as ".Text" comes about.
    if (componentName.empty() || propertyName.empty()) {
        return {};
    }
    return componentName + "." + propertyName;
}

bool ParseStoredItem(const std::string& item, std::string& componentName, std::string& propertyName) {
    // Both results are cleared first so that nothing from an earlier item remains. After a false
    // result one of them may still be filled, as with "Edit1." where only the property is missing.
    componentName.clear();
    propertyName.clear();
    const size_t dot = item.find('.');
    if (item.empty() || dot == std::string::npos) {
        return false;
    }
    componentName = Trim(item.substr(0, dot));
    propertyName = Trim(item.substr(dot + 1));
    return !componentName.empty() && !propertyName.empty();
}

const fw::TypeInfo* GetPropType(const TExPropInfo* entry) {
    return entry ? entry->Info.PropType : nullptr;
}

// Works in two directions. With fromForm the names lead: each item gets the form's component of
// that name attached. Without it the attached components lead: the text is rebuilt from the
// component's present name, so after Edit1 is renamed to NameEdit the item "Edit1.Text" becomes
// "NameEdit.Text". In both, items that cannot be parsed or have no component are deleted from the
// caller's list.
void UpdateStoredList(fw::Component* form, fw::StringList* storedList, bool fromForm) {
    if (!storedList || (fromForm && !form)) {
        return;
    }
    // Runs downwards because items are deleted on the way.
    for (int i = storedList->Count() - 1; i >= 0; --i) {
        std::string componentName;
        std::string propertyName;
        if (!ParseStoredItem(storedList->Strings(i), componentName, propertyName)) {
            storedList->Delete(i);
            continue;
        }
        if (fromForm) {
            fw::Component* component = form->FindComponent(componentName);
            if (component) {
                storedList->SetObjects(i, component);
            } else {
                storedList->Delete(i);
            }
            continue;
        }
        // An associated component freed since it was attached counts as none.
        fw::Object* associated = storedList->Objects(i);
        // The liveness test has to come before the cast, since dynamic_cast reads the object and
        // must not be given a freed one.
        auto* component = fw::IsLiveObject(associated) ? dynamic_cast<fw::Component*>(associated) : nullptr;
        if (component) {
            storedList->SetStrings(i, CreateStoredItem(component->Name(), propertyName));
        } else {
            storedList->Delete(i);
        }
    }
}

} // namespace kx::widgets
