/*
 * Keeps a list of texts with object pointers, optionally in case-insensitive order. While the
 * sorted flag is set, calls that would place a text at a chosen index are refused, and AddObject,
 * SetText and Assign keep the order themselves, because IndexOf then relies on it for a binary
 * search. Methods that change the items end in Changed, so the handler sees the finished state.
 */
#include "framework/StringList.h"

#include "framework/Exception.h"
#include "framework/Text.h"

#include <algorithm>
#include <cctype>

namespace kx::fw {

namespace {

[[noreturn]] void IndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void SortedError() {
    throw EListError("Operation not allowed on sorted string list");
}

} // namespace

StringList::~StringList() = default;

// A copy takes the texts, objects and sorted flag; the change handler stays with the original.
StringList::StringList(const StringList& other) : Persistent(other), items_(other.items_), sorted_(other.sorted_) {}

StringList& StringList::operator=(const StringList& other) {
    if (this != &other) {
        // OnChange is not copied: this list keeps its own handler, which is told of the new
        // contents.
        items_ = other.items_;
        sorted_ = other.sorted_;
        Changed();
    }
    return *this;
}

const std::string& StringList::Strings(int index) const {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    return items_[static_cast<size_t>(index)].text;
}

// A sorted list would lose its order if a text were replaced in place.
void StringList::SetStrings(int index, const std::string& text) {
    if (sorted_) {
        SortedError();
    }
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    items_[static_cast<size_t>(index)].text = text;
    Changed();
}

Object* StringList::Objects(int index) const {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    return items_[static_cast<size_t>(index)].object;
}

// Allowed on a sorted list too, since objects play no part in the order.
void StringList::SetObjects(int index, Object* object) {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

int StringList::Add(const std::string& text) {
    return AddObject(text, nullptr);
}

// A sorted list puts the text after any equal ones, so that equal texts keep the order they came in.
int StringList::AddObject(const std::string& text, Object* object) {
    auto at = items_.end();
    if (sorted_) {
        // Finds the first item greater than the text: adding "b" to "a", "B", "c" gives index 2,
        // after its equal. In an unsorted list the place stays at the end.
        at = std::upper_bound(items_.begin(), items_.end(), text, [](const std::string& value, const Item& item) {
            return CompareText(value, item.text) < 0;
        });
    }
    // Worked out before the insertion, which may invalidate the iterator.
    const auto index = static_cast<int>(at - items_.begin());
    items_.insert(at, Item{text, object});
    Changed();
    return index;
}

void StringList::Insert(int index, const std::string& text) {
    if (sorted_) {
        SortedError();
    }
    // An index equal to Count is accepted and appends.
    if (index < 0 || index > Count()) {
        IndexError(index);
    }
    items_.insert(items_.begin() + index, Item{text, nullptr});
    Changed();
}

void StringList::Delete(int index) {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
    items_.erase(items_.begin() + index);
    Changed();
}

void StringList::Clear() {
    // Clearing an empty list changes nothing, so the handler isn't called.
    if (items_.empty()) {
        return;
    }
    items_.clear();
    Changed();
}

int StringList::IndexOf(const std::string& text) const {
    if (sorted_) {
        // Finds the first item not less than the text, which may be a greater one or the end,
        // hence the check for equality. Among equal texts this gives the lowest index, as the
        // linear search below does.
        const auto at =
            std::lower_bound(items_.begin(), items_.end(), text, [](const Item& item, const std::string& value) {
                return CompareText(item.text, value) < 0;
            });
        return at != items_.end() && CompareText(at->text, text) == 0 ? static_cast<int>(at - items_.begin()) : -1;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (CompareText(items_[i].text, text) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void StringList::SetSorted(bool sorted) {
    if (sorted == sorted_) {
        return;
    }
    sorted_ = sorted;
    // Turning sorting off keeps the present order, and fewer than two items are already in order,
    // so neither raises a change. The stable sort leaves equal texts in their earlier order.
    if (sorted_ && items_.size() > 1) {
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return CompareText(a.text, b.text) < 0; });
        Changed();
    }
}

// Every item ends in a line break, so a single empty text gives "\n" and SetText reads it back as
// one empty line, whereas an empty list gives an empty string.
std::string StringList::Text() const {
    std::string text;
    for (const Item& item : items_) {
        text += item.text;
        text += '\n';
    }
    return text;
}

// Replaces the lines with those of Text: a final line without a line break counts, an empty text gives no
// lines. One change notice for the whole replacement.
void StringList::SetText(const std::string& text) {
    std::vector<Item> lines;
    size_t start = 0;
    // For "a\r\nb" the first break is at 2 and the "\r" before it is dropped, giving "a"; the next
    // line starts at 3, runs to the end and gives "b". A "\r" at the very end, with no "\n" after
    // it, stays in the text.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        size_t lineEnd = end;
        if (!last && lineEnd > start && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        lines.push_back(Item{text.substr(start, lineEnd - start), nullptr});
        start = end + 1;
    }
    if (sorted_) {
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Item& a, const Item& b) { return CompareText(a.text, b.text) < 0; });
    }
    // The new items carry null objects, so the earlier associations are gone even for texts that
    // stay the same.
    items_ = std::move(lines);
    Changed();
}

void StringList::Assign(const Persistent& source) {
    // The cast gives null for any other kind of object, and the error is raised before this list
    // is touched.
    const auto* list = dynamic_cast<const StringList*>(&source);
    if (!list) {
        throw EConvertError("Cannot assign this object to a string list");
    }
    if (list == this) {
        return;
    }
    std::vector<Item> items = list->items_;
    // A sorted source already has the right order, so only an unsorted one needs sorting. The work
    // is done on a copy, which leaves the source as it was.
    if (sorted_ && !list->sorted_) {
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return CompareText(a.text, b.text) < 0; });
    }
    items_ = std::move(items);
    Changed();
}

void StringList::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

} // namespace kx::fw
