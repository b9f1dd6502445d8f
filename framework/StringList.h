#pragma once

#include "framework/Persistent.h"

#include <string>
#include <vector>

// A list of texts, each with an associated object (not owned). Lookups by text compare without regard to
// ASCII case. A sorted list keeps its texts in that order (Add inserts at the sorted place, duplicates
// allowed) and finds them by binary search.
namespace kx::fw {

class StringList : public Persistent {
public:
    StringList() = default;
    ~StringList() override;
    StringList(const StringList& other);
    StringList& operator=(const StringList& other);

    int Count() const { return static_cast<int>(items_.size()); }
    // The text at Index; EListError outside the list.
    const std::string& Strings(int index) const;
    // Replaces the text at Index; EListError outside the list and on a sorted list.
    void SetStrings(int index, const std::string& text);
    Object* Objects(int index) const;
    void SetObjects(int index, Object* object);

    // Adds at the end (sorted: at the sorted place); answers the index.
    int Add(const std::string& text);
    int AddObject(const std::string& text, Object* object);
    // Index 0..Count; EListError otherwise (and on a sorted list).
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear();
    // The first index holding Text, or -1.
    int IndexOf(const std::string& text) const;

    bool Sorted() const { return sorted_; }
    // Sorting an unsorted list sorts it now.
    void SetSorted(bool sorted);

    // The texts joined with "\n" after each; SetText splits at "\n" (a "\r" before it dropped).
    std::string Text() const;
    void SetText(const std::string& text);

    // Copies the texts and objects of another string list (the sorted flag stays); anything else raises
    // EConvertError.
    void Assign(const Persistent& source) override;

    // Raised after every change of the texts, the objects or the order.
    NotifyEvent OnChange;

private:
    struct Item {
        std::string text;
        Object* object = nullptr;
    };
    void Changed();
    std::vector<Item> items_;
    bool sorted_ = false;
};

} // namespace kx::fw
