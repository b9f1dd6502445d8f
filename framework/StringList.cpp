#include "framework/StringList.h"

#include "framework/Exception.h"

namespace kx::fw {

StringList::~StringList() = default;
StringList::StringList(const StringList& other) : Persistent(other), items_(other.items_), sorted_(other.sorted_) {}
StringList& StringList::operator=(const StringList& other) {
    items_ = other.items_;
    sorted_ = other.sorted_;
    return *this;
}
const std::string& StringList::Strings(int index) const {
    return items_.at(static_cast<size_t>(index)).text;
}
void StringList::SetStrings(int index, const std::string& text) {
    items_.at(static_cast<size_t>(index)).text = text;
}
Object* StringList::Objects(int index) const {
    return items_.at(static_cast<size_t>(index)).object;
}
void StringList::SetObjects(int index, Object* object) {
    items_.at(static_cast<size_t>(index)).object = object;
}
int StringList::Add(const std::string& text) {
    return AddObject(text, nullptr);
}
int StringList::AddObject(const std::string& text, Object* object) {
    items_.push_back({text, object});
    return Count() - 1;
}
void StringList::Insert(int index, const std::string& text) {
    items_.insert(items_.begin() + index, Item{text, nullptr});
}
void StringList::Delete(int index) {
    items_.erase(items_.begin() + index);
}
void StringList::Clear() {
    items_.clear();
}
int StringList::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<size_t>(i)].text == text) {
            return i;
        }
    }
    return -1;
}
void StringList::SetSorted(bool sorted) {
    sorted_ = sorted;
}
std::string StringList::Text() const {
    std::string text;
    for (const Item& item : items_) {
        text += item.text + "\n";
    }
    return text;
}
void StringList::SetText(const std::string&) {}
void StringList::Assign(const Persistent& source) {
    const auto* list = dynamic_cast<const StringList*>(&source);
    if (!list) {
        throw EConvertError("Cannot assign to a string list");
    }
    items_ = list->items_;
}
void StringList::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

} // namespace kx::fw
