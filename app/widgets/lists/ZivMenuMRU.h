#pragma once

#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Menus.h"
#include "framework/StringList.h"

#include <cstdint>
#include <functional>
#include <string>

// A list of recently used entries (typically file names), most recent first, mirrored as items inside a menu
// item of a form's menu: numbered with accelerators ("&1" to "&9", then "&A" to "&Z"), optionally without
// their folder, shortened to a width in pixels of the menu font, placed before an anchor item or at the top or
// bottom of the menu, optionally set off by a separator. Choosing an entry reports it through OnClick, whose
// handler decides whether it moves to the top, goes, or stays.
//
// The split style keeps two groups, a top and a bottom one, each of up to MaxItems entries, divided by a
// separator entry "-" in the list, which shows as a separator item. Entries go into a split list with AddSplit
// only.
//
// The generated menu items belong to this component and are named "ZivMRU" + its name + the entry's position
// counted from 1 (the separator item: + "Separator"); each item's Tag is its entry's index in Items.
//
// The list is saved in its Store when the component is freed and read back when a form that holds it is
// loaded, in the section "<owner's name>.<name>.Items": "Count" (the number of entries written) and the entries
// under "0", "1", ... A list keeps at most MaxItems entries, a split one twice that and the separator; a
// "Count" beyond that reads as that many, one below 0 or no number as none.
namespace kx::widgets {

enum class TZivMRUOption : uint8_t { moAddAccelerators, moStripPath, moAddSeparator };
// A set of TZivMRUOption: bit n stands for value n.
using TZivMRUOptions = uint8_t;
constexpr TZivMRUOptions MRUOptionBit(TZivMRUOption option) {
    return static_cast<TZivMRUOptions>(1u << static_cast<unsigned>(option));
}

enum class TZivMRUAddPosition : uint8_t { apAnchor, apTop, apBottom };
enum class TZivMRUStyle : uint8_t { msNormal, msSplit };
enum class TZivMRUClickAction : uint8_t { caMoveToTop, caRemove, caNoAction };

using TZivMRUClickEvent =
    std::function<void(fw::Object* sender, const std::string& itemText, TZivMRUClickAction& action)>;

class TZivMenuMRU : public TZivComponent {
public:
    // In design mode, on a form whose main menu has items, the list goes into the first of them, before its
    // "E&xit" (or "Exit") item when it has one.
    explicit TZivMenuMRU(fw::Component* owner);
    // Saves the list in the store when one is set.
    ~TZivMenuMRU() override;

    // Puts Item at the top; an entry equal to it without regard to case goes (the top one staying as it is),
    // and the oldest entry beyond MaxItems drops off. EMenuMRUError on a split list.
    void Add(const std::string& item);
    // Puts Item at the top of its group (apTop or apBottom) of a split list; equal entries (case-sensitive) go
    // first. EMenuMRUError for apAnchor, on a normal list or without MenuItem, the list unchanged.
    void AddSplit(const std::string& item, TZivMRUAddPosition position);
    // Takes out the entry equal to Item without regard to case, when there is one.
    void Remove(const std::string& item);
    // Empties the list and forgets which groups of a split list were used.
    void Clear();
    // The number of entries, the separator entry of a split list not counted.
    int GetCount() const;
    // Replaces the items of earlier generations in MenuItem by items for the entries now in the list.
    void GenerateMenuItems();
    // Writes the list to the store, and reads it from the store appending to the list (not in design mode,
    // nothing without a store). Store errors pass out after the store is closed.
    void StoreList();
    void LoadList();

    TZivMRUAddPosition AddPosition() const { return addPosition_; }
    void SetAddPosition(TZivMRUAddPosition position) { addPosition_ = position; }
    fw::MenuItem* AnchorItem() const { return anchorItem_; }
    void SetAnchorItem(fw::MenuItem* item);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    // The entries, most recent first; changing them regenerates the menu items.
    fw::StringList& Items() { return items_; }
    const fw::StringList& Items() const { return items_; }
    void SetItems(const fw::StringList& items);
    int MaxItems() const { return maxItems_; }
    // Values below 1 are ignored; entries beyond the new capacity go.
    void SetMaxItems(int maxItems);
    int MaxMenuWidth() const { return maxMenuWidth_; }
    void SetMaxMenuWidth(int width);
    fw::MenuItem* MenuItem() const { return menuItem_; }
    void SetMenuItem(fw::MenuItem* item);
    TZivMRUOptions Options() const { return options_; }
    void SetOptions(TZivMRUOptions options);
    TZivAbstractStore* Store() const { return store_; }
    void SetStore(TZivAbstractStore* store);
    TZivMRUStyle Style() const { return style_; }
    // The split style drops moAddSeparator from Options.
    void SetStyle(TZivMRUStyle style);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    TZivMRUClickEvent OnClick;

protected:
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    virtual void DoClick(const std::string& itemText, TZivMRUClickAction& action);
    // An entry's caption: S, without its folder with moStripPath, shortened to MaxMenuWidth, after the
    // accelerator of number N with moAddAccelerators.
    std::string FixupDisplayString(const std::string& s, int n) const;

private:
    void ListChange(fw::Object* sender);
    void MenuClick(fw::Object* sender);
    // Frees the items of earlier generations: this component's own and any in Parent named like them that no
    // other list made.
    void FreeGeneratedItems(fw::MenuItem* parent);
    // How many entries the list keeps: MaxItems, or twice that and the separator in the split style.
    int Capacity() const;
    // The index of the separator entry of a split list (its last occurrence), or -1.
    int SeparatorIndex() const;
    std::string SectionName() const;
    std::string ItemNamePrefix() const;

    TZivMRUAddPosition addPosition_ = TZivMRUAddPosition::apAnchor;
    fw::MenuItem* anchorItem_ = nullptr;
    bool enabled_ = true;
    int groupIndex_ = 0;
    std::string hint_;
    fw::StringList items_;
    int maxItems_ = 4;
    int maxMenuWidth_ = 0;
    fw::MenuItem* menuItem_ = nullptr;
    TZivMRUOptions options_ =
        MRUOptionBit(TZivMRUOption::moAddAccelerators) | MRUOptionBit(TZivMRUOption::moAddSeparator);
    TZivAbstractStore* store_ = nullptr;
    TZivMRUStyle style_ = TZivMRUStyle::msNormal;
    bool visible_ = true;

    // The groups of a split list used since creation or the last Clear (bit 1 top, bit 2 bottom).
    uint8_t usedPositions_ = 0;
    bool updating_ = false;
    std::string section_;
};

} // namespace kx::widgets
