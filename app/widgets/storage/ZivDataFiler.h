#pragma once

#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Form.h"
#include "framework/StringList.h"
#include "framework/TypeInfo.h"

#include <memory>
#include <string>
#include <vector>

// Persisting published properties through a settings store. A property list enumerates an object's
// published properties (a collection property expanded into its items' properties, as Columns[0].Width),
// and a data filer turns each property into one text value of the store (a string list into a section of
// its own) and back.
//
// A stored-item list names what to persist: each item is a component name, "." and a property name
// ("Edit1.Text").
namespace kx::widgets {

// One property of a list: a copy of the property's information (its name possibly prefixed, at most 255
// characters) and the object that has it.
struct TExPropInfo {
    fw::PropInfo Info;
    fw::Object* Instance = nullptr;
};

class TZivPropertyList : public fw::Object {
public:
    // The published properties of Object whose kind is in Filter, prefixed with Prefix and "." when Prefix is
    // not empty; collection properties (declared of type TZivCollection exactly) are replaced by their
    // items' properties, named <name>[<j>].<property>, after the plain ones. No object: an empty list.
    TZivPropertyList(fw::Object* object, fw::TypeKinds filter, const std::string& prefix);
    ~TZivPropertyList() override;
    TZivPropertyList(const TZivPropertyList&) = delete;
    TZivPropertyList& operator=(const TZivPropertyList&) = delete;

    int GetCount() const { return static_cast<int>(items_.size()); }
    TExPropInfo* Get(int index) const;
    // The first entry of that name (without regard to case), or null.
    TExPropInfo* Find(const std::string& name) const;
    // Some entry has the same property type and the same name (without regard to case).
    bool Contains(const TExPropInfo* entry) const;
    // Removes every entry the other list does not contain.
    void Intersect(const TZivPropertyList& other);
    void Delete(int index);

private:
    std::vector<std::unique_ptr<TExPropInfo>> items_;
};

class TZivDataFiler {
public:
    TZivDataFiler() = default;
    virtual ~TZivDataFiler();

    const std::string& ItemPrefix() const { return itemPrefix_; }
    void SetItemPrefix(const std::string& prefix) { itemPrefix_ = prefix; }
    const std::string& Section() const { return section_; }
    void SetSection(const std::string& section) { section_ = section; }
    TZivAbstractStore* Store() const { return store_; }
    void SetStore(TZivAbstractStore* store) { store_ = store; }

    // A new filer of the same class (for nested objects).
    virtual std::unique_ptr<TZivDataFiler> CreateDataFiler();
    virtual void EraseSection(const std::string& section);
    // The item prefix followed by Name.
    virtual std::string GetItemName(const std::string& name);
    // Through to the store; without a store reads give "" and writes and erasures do nothing.
    virtual std::string ReadString(const std::string& section, const std::string& item,
                                   const std::string& defaultValue);
    virtual void WriteString(const std::string& section, const std::string& item, const std::string& value);

    // One property. Storing passes failures on; loading swallows them, leaving the property as it was. A
    // property not marked as stored (a component's Name) is neither written nor read.
    void StoreProperty(const TExPropInfo* entry);
    void LoadProperty(const TExPropInfo* entry);
    void StoreAllProperties(fw::Object* object);
    void LoadAllProperties(fw::Object* object);

    // Component name -> property list of the components the stored list names (sorted by name); null on any
    // failure.
    std::unique_ptr<fw::StringList> CreatePropertyList(fw::Component* form, fw::StringList* storedList);
    void StoreObjectsProps(fw::Component* form, fw::StringList* storedList);
    void LoadObjectsProps(fw::Component* form, fw::StringList* storedList);

private:
    // The property's value as text by its kind (a class property: "", and when storing, the nested object is
    // stored here), and the text applied to the property by its kind.
    std::string PropertyText(const TExPropInfo& entry, bool storing);
    void ApplyPropertyText(const TExPropInfo& entry, const std::string& text);
    // A string list as a section of its own, then the object's published properties through a nested filer.
    void StoreObjectProperty(const TExPropInfo& entry);
    void LoadObjectProperty(const TExPropInfo& entry);
    std::unique_ptr<TZivDataFiler> NestedFiler(const std::string& propertyName);
    void FilePropertiesOf(fw::Component* form, fw::StringList* storedList, bool storing);

    std::string itemPrefix_;
    std::string section_;
    TZivAbstractStore* store_ = nullptr;
};

std::string CreateStoredItem(const std::string& componentName, const std::string& propertyName);
bool ParseStoredItem(const std::string& item, std::string& componentName, std::string& propertyName);
const fw::TypeInfo* GetPropType(const TExPropInfo* entry);
// Brings a stored-item list into line with the form's components (see the routine).
void UpdateStoredList(fw::Component* form, fw::StringList* storedList, bool fromForm);

} // namespace kx::widgets
