/*
 * Keeps a list of recently used entries and mirrors it as items inside a menu item. The list is
 * the master: a change ends in GenerateMenuItems, which frees the items it made before and builds
 * new ones. Methods that change the list in several steps raise updating_ so that ListChange stays
 * quiet, then rebuild once themselves. A click finds its entry through the item's Tag, asks the
 * handler what to do, and feeds the entry back through Add, AddSplit or a deletion. Loaded fills
 * the list from the store and the destructor writes it back.
 */
#include "app/widgets/lists/ZivMenuMRU.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Text.h"

#include <algorithm>
#include <cctype>

namespace kx::widgets {

namespace {

// Bits of usedPositions_, which tells which groups have received entries while the list has no
// separator to show it.
constexpr uint8_t kTopUsed = 1;
constexpr uint8_t kBottomUsed = 2;
const std::string kSeparator = "-";

uint8_t UsedBit(TZivMRUAddPosition position) {
    return position == TZivMRUAddPosition::apTop ? kTopUsed : kBottomUsed;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is required: toupper is undefined for the negative values a
        // plain char may hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The file-name part of a path: what follows its last folder separator or drive colon.
std::string FileNameOf(const std::string& path) {
    // "C:\docs\a.txt" and "C:a.txt" both give "a.txt"; a path that ends in a separator gives an
    // empty text.
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Sets a flag for the length of a scope and clears it again, also when an exception passes.
class UpdatingScope {
public:
    explicit UpdatingScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Clears the flag rather than restoring its former value, so scopes over the same flag must
    // not be nested.
    ~UpdatingScope() { flag_ = false; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    bool& flag_;
};

} // namespace

TZivMenuMRU::TZivMenuMRU(fw::Component* owner) : TZivComponent(owner) {
    items_.OnChange = [this](fw::Object* sender) { ListChange(sender); };
    if (!Designing()) {
        return;
    }
    // On a form with a main menu the list goes into its first top-level item, before the item that ends the
    // program.
    auto* form = dynamic_cast<fw::Form*>(owner);
    fw::MainMenu* mainMenu = form ? form->Menu() : nullptr;
    if (!mainMenu || mainMenu->Items().Count() == 0) {
        return;
    }
    menuItem_ = mainMenu->Items().Items(0);
    // The menu item belongs to the form, so its removal must be announced for Notification to drop
    // the pointer.
    menuItem_->FreeNotification(this);
    for (int i = 0; i < menuItem_->Count(); ++i) {
        fw::MenuItem* sub = menuItem_->Items(i);
        const std::string caption = AsciiUpper(sub->Caption());
        if (caption == "E&XIT" || caption == "EXIT") {
            anchorItem_ = sub;
            anchorItem_->FreeNotification(this);
            break;
        }
    }
}

TZivMenuMRU::~TZivMenuMRU() {
    // From here on a change to the list must not build menu items for a component that is going.
    items_.OnChange = nullptr;
    if (store_) {
        try {
            StoreList();
        } catch (...) {
            // A destructor cannot pass the failure on: the program's exception handler reports it.
            fw::HandleException(this);
        }
    }
}

// ---- The list ----

void TZivMenuMRU::Add(const std::string& item) {
    // A normal insertion at index 0 knows nothing of the two groups, so split lists are refused
    // before anything changes.
    if (style_ == TZivMRUStyle::msSplit) {
        throw EMenuMRUError(GetZivStr(SZivMRUCallAddSplit));
    }
    {
        const UpdatingScope updating(updating_);
        // An entry already on top is left as it is, even if its case differs. Otherwise the old
        // copy goes first and the new text is inserted: with A, B, C, D and MaxItems 4, adding "c"
        // gives c, A, B, D, while adding E gives E, A, B, C.
        if (items_.Count() == 0 || !fw::SameText(items_.Strings(0), item)) {
            for (int i = items_.Count() - 1; i >= 0; --i) {
                if (fw::SameText(items_.Strings(i), item)) {
                    items_.Delete(i);
                    break;
                }
            }
            items_.Insert(0, item);
            // One deletion is enough here, as a call adds no more than one entry.
            if (items_.Count() > maxItems_) {
                items_.Delete(items_.Count() - 1);
            }
        }
    }
    GenerateMenuItems();
}

void TZivMenuMRU::AddSplit(const std::string& item, TZivMRUAddPosition position) {
    if (position == TZivMRUAddPosition::apAnchor || style_ == TZivMRUStyle::msNormal) {
        throw EMenuMRUError(GetZivStr(SZivMRUInvalidParameter));
    }
    if (!menuItem_) {
        throw EMenuMRUError(GetZivStr(SZivMRUNoMenuItem));
    }
    // Marked before the list is touched, since the branches below read the bits with the current
    // group already included.
    usedPositions_ |= UsedBit(position);
    {
        const UpdatingScope updating(updating_);
        if (items_.Count() == 0) {
            items_.Add(item);
        } else {
            // Runs over both groups, so adding an entry to one group takes it out of the other. It
            // must precede SeparatorIndex, because deletions shift the separator.
            for (int i = items_.Count() - 1; i >= 0; --i) {
                if (items_.Strings(i) == item) {
                    items_.Delete(i);
                }
            }
            const int separator = SeparatorIndex();
            const bool bothUsed = usedPositions_ == (kTopUsed | kBottomUsed);
            if (position == TZivMRUAddPosition::apTop) {
                items_.Insert(0, item);
                if (separator >= 0) {
                    // The top group keeps at most MaxItems entries: its last one goes.
                    if (separator + 1 > maxItems_) {
                        items_.Delete(separator);
                    }
                } else {
                    if (!(usedPositions_ & kBottomUsed) && items_.Count() > maxItems_) {
                        items_.Delete(items_.Count() - 1);
                    }
                    // Until now the list held only the bottom group; the separator goes in right
                    // behind the new entry: X, Y becomes C, -, X, Y.
                    if (bothUsed) {
                        items_.Insert(1, kSeparator);
                    }
                }
            } else if (separator >= 0) {
                items_.Insert(separator + 1, item);
                // The bottom group keeps at most MaxItems entries however many the top group holds.
                if (items_.Count() - (separator + 1) > maxItems_) {
                    items_.Delete(items_.Count() - 1);
                }
            } else if (usedPositions_ & kTopUsed) {
                items_.Add(kSeparator);
                items_.Add(item);
            } else {
                items_.Insert(0, item);
                if (items_.Count() > maxItems_) {
                    items_.Delete(items_.Count() - 1);
                }
            }
        }
    }
    GenerateMenuItems();
}

void TZivMenuMRU::Remove(const std::string& item) {
    const int index = items_.IndexOf(item);
    if (index >= 0) {
        // Done without the updating flag, so the list's change event rebuilds the menu through
        // ListChange.
        items_.Delete(index);
    }
}

void TZivMenuMRU::Clear() {
    {
        const UpdatingScope updating(updating_);
        items_.Clear();
    }
    // Without this, the next AddSplit would insert a separator for a group that no longer has
    // entries.
    usedPositions_ = 0;
    GenerateMenuItems();
}

int TZivMenuMRU::GetCount() const {
    const int count = items_.Count();
    return style_ == TZivMRUStyle::msSplit && SeparatorIndex() >= 0 ? count - 1 : count;
}

int TZivMenuMRU::Capacity() const {
    // A MaxItems of 4 gives 9 in the split style: two groups of 4 and the separator entry.
    return style_ == TZivMRUStyle::msSplit ? 2 * maxItems_ + 1 : maxItems_;
}

int TZivMenuMRU::SeparatorIndex() const {
    for (int i = items_.Count() - 1; i >= 0; --i) {
        if (items_.Strings(i) == kSeparator) {
            return i;
        }
    }
    return -1;
}

void TZivMenuMRU::ListChange(fw::Object*) {
    // Keeps half-finished lists out of the menu: the methods that raise updating_, and Loaded,
    // rebuild when they are done.
    if (!updating_ && !Loading() && !Designing()) {
        GenerateMenuItems();
    }
}

// ---- Menu items ----

std::string TZivMenuMRU::ItemNamePrefix() const {
    return "ZivMRU" + Name();
}

void TZivMenuMRU::FreeGeneratedItems(fw::MenuItem* parent) {
    const std::string prefix = ItemNamePrefix();
    if (parent) {
        // Counts down because each deletion shortens the menu. The check inside covers a deletion
        // that takes more than one item with it.
        for (int i = parent->Count() - 1; i >= 0; --i) {
            if (i >= parent->Count()) {
                continue;
            }
            fw::MenuItem* sub = parent->Items(i);
            // Another list's items stay, even when their names begin with this one's ("mru" and "mru2").
            const auto* maker = dynamic_cast<const TZivMenuMRU*>(sub->Owner());
            // An item is freed by name when no list of this kind owns it, or when this list does.
            if ((!maker || maker == this) && sub->Name().find(prefix) != std::string::npos) {
                delete sub;
            }
        }
    }
    // Items of earlier generations left elsewhere (in a menu item given up since) go too.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        if (i < ComponentCount()) {
            if (auto* item = dynamic_cast<fw::MenuItem*>(Components(i))) {
                delete item;
            }
        }
    }
}

std::string TZivMenuMRU::FixupDisplayString(const std::string& s, int n) const {
    std::string text = s;
    if (options_ & MRUOptionBit(TZivMRUOption::moStripPath)) {
        // The folder goes before the text is shortened, so the width limit is spent on the file
        // name alone. The accelerator is added afterwards and is not part of the measured width.
        text = FileNameOf(text);
    }
    text = PathEllipsis(text, maxMenuWidth_);
    if (!(options_ & MRUOptionBit(TZivMRUOption::moAddAccelerators))) {
        return text;
    }
    if (n < 10) {
        return "&" + std::to_string(n) + " " + text;
    }
    // 10 + 55 is 65, the code of 'A', and 35 + 55 is 90, 'Z'. Later entries get no accelerator.
    if (n <= 35) {
        return std::string("&") + static_cast<char>(n + 55) + " " + text;
    }
    return text;
}

void TZivMenuMRU::GenerateMenuItems() {
    if (!menuItem_) {
        return;
    }
    // Comes before the early return, so that an emptied or hidden list also loses its items, and
    // before the position is worked out, as old items would shift the indexes.
    FreeGeneratedItems(menuItem_);
    // Nothing new is built while the list or its menu is going.
    if (items_.Count() == 0 || !visible_ || Destroying() || menuItem_->Destroying()) {
        return;
    }
    int position = 0;
    switch (addPosition_) {
    case TZivMRUAddPosition::apAnchor:
        // IndexOf gives -1 for an anchor that is not in this menu; the entries then start at the
        // top.
        position = anchorItem_ ? std::max(0, menuItem_->IndexOf(anchorItem_)) : 0;
        break;
    case TZivMRUAddPosition::apTop:
        position = 0;
        break;
    case TZivMRUAddPosition::apBottom:
        position = menuItem_->Count();
        break;
    }
    if (options_ & MRUOptionBit(TZivMRUOption::moAddSeparator)) {
        auto* separator = fw::Create<fw::MenuItem>(this);
        try {
            separator->SetName(ItemNamePrefix() + "Separator");
            separator->SetCaption(kSeparator);
            menuItem_->Insert(position, separator);
            // At the bottom the separator has to precede the entries, so they start one further
            // on. In the other positions they are inserted where it stands and push it down: with
            // the anchor at 3 and two entries, these take 3 and 4, the separator 5 and the anchor
            // 6.
            if (addPosition_ == TZivMRUAddPosition::apBottom) {
                ++position;
            }
        } catch (...) {
            delete separator;
        }
    }
    int number = 0;
    int inserted = 0;
    for (int i = 0; i < items_.Count(); ++i) {
        const std::string& entry = items_.Strings(i);
        const bool line = entry == kSeparator;
        if (!line) {
            // Accelerator numbers skip the separator entry, while names and tags count it: for A,
            // -, X the captions are numbered 1 and 2, but the tags are 0, 1 and 2.
            ++number;
        }
        // An item that cannot be built is left out; the others still come.
        auto* item = fw::Create<fw::MenuItem>(this);
        try {
            item->SetEnabled(enabled_);
            item->SetGroupIndex(groupIndex_);
            item->SetHint(hint_);
            item->SetName(ItemNamePrefix() + std::to_string(i + 1));
            // MenuClick uses the tag as the index into the list, so it must be the entry's index
            // and not its accelerator number.
            item->SetTag(i);
            item->OnClick = [this](fw::Object* sender) { MenuClick(sender); };
            item->SetCaption(line ? kSeparator : FixupDisplayString(entry, number));
            // Counting the items really inserted, not i, leaves no gap when one could not be
            // built.
            menuItem_->Insert(position + inserted, item);
            ++inserted;
        } catch (...) {
            delete item;
        }
    }
}

void TZivMenuMRU::MenuClick(fw::Object* sender) {
    auto* item = dynamic_cast<fw::MenuItem*>(sender);
    if (!item || item->Tag() < 0 || item->Tag() >= items_.Count()) {
        return;
    }
    const int index = static_cast<int>(item->Tag());
    // A copy: the handler and what follows change the list and free the clicked item.
    const std::string entry = items_.Strings(index);
    // The preset action stands when there is no handler or the handler leaves it alone.
    TZivMRUClickAction action = TZivMRUClickAction::caMoveToTop;
    DoClick(entry, action);
    switch (action) {
    case TZivMRUClickAction::caMoveToTop:
        if (style_ == TZivMRUStyle::msNormal) {
            Add(entry);
        } else if (const int separator = SeparatorIndex(); separator < 0) {
            // Without a separator there is just one group to return to, and the used bits name it;
            // the bottom is taken when the top bit is not set.
            AddSplit(entry, (usedPositions_ & kTopUsed) ? TZivMRUAddPosition::apTop : TZivMRUAddPosition::apBottom);
        } else {
            AddSplit(entry, index > separator ? TZivMRUAddPosition::apBottom : TZivMRUAddPosition::apTop);
        }
        break;
    case TZivMRUClickAction::caRemove:
        // The handler may have changed the list: the entry goes where it is now.
        if (index < items_.Count() && items_.Strings(index) == entry) {
            items_.Delete(index);
        } else if (const int now = items_.IndexOf(entry); now >= 0) {
            items_.Delete(now);
        }
        break;
    case TZivMRUClickAction::caNoAction:
        break;
    }
}

void TZivMenuMRU::DoClick(const std::string& itemText, TZivMRUClickAction& action) {
    if (OnClick) {
        OnClick(this, itemText, action);
    }
}

// ---- Storage ----

std::string TZivMenuMRU::SectionName() const {
    return Owner() ? Owner()->Name() + "." + Name() + ".Items" : Name() + ".Items";
}

void TZivMenuMRU::StoreList() {
    if (Designing() || !store_) {
        return;
    }
    // Once LoadList has run, its section name is used again, so a later change of the component's
    // or owner's name does not send the list to another section.
    const std::string section = section_.empty() ? SectionName() : section_;
    const TZivStoreOpener opened(*store_);
    // Erasing first prevents a shorter list from leaving entries of a longer one behind.
    store_->EraseSection(section);
    // "Count" is the number of values written, which the style's capacity limits.
    const int count = std::min(items_.Count(), Capacity());
    store_->WriteInteger(section, "Count", count);
    for (int i = 0; i < count; ++i) {
        store_->WriteString(section, std::to_string(i), items_.Strings(i));
    }
}

void TZivMenuMRU::LoadList() {
    // Set ahead of the early return, so the name is fixed at loading even when no store is there
    // yet.
    section_ = SectionName();
    if (Designing() || !store_) {
        return;
    }
    const TZivStoreOpener opened(*store_);
    // A count below 0, or no number, reads nothing; one beyond the capacity reads the capacity.
    const int count = std::min(store_->ReadInteger(section_, "Count", 0), Capacity());
    for (int i = 0; i < count; ++i) {
        items_.Add(store_->ReadString(section_, std::to_string(i), ""));
    }
}

// ---- Life ----

void TZivMenuMRU::Loaded() {
    TZivComponent::Loaded();
    if (store_) {
        store_->FreeNotification(this);
    }
    {
        const UpdatingScope updating(updating_);
        // LoadList only appends, so entries already present would otherwise be mixed with the
        // stored ones.
        items_.Clear();
        LoadList();
    }
    GenerateMenuItems();
}

void TZivMenuMRU::Notification(fw::Component* component, fw::Operation operation) {
    TZivComponent::Notification(component, operation);
    if (operation != fw::Operation::opRemove || !component) {
        return;
    }
    if (component == anchorItem_) {
        // Goes through the setter, which rebuilds the menu without the anchor; a menu item that is
        // itself being destroyed gets no new entries.
        SetAnchorItem(nullptr);
    }
    if (component == menuItem_) {
        // The items generated in it are left without a menu: they go.
        menuItem_ = nullptr;
        FreeGeneratedItems(nullptr);
    }
    if (component == store_) {
        store_ = nullptr;
    }
}

// ---- Properties ----

void TZivMenuMRU::SetAnchorItem(fw::MenuItem* item) {
    if (anchorItem_ && anchorItem_ != item) {
        anchorItem_->RemoveFreeNotification(this);
    }
    anchorItem_ = item;
    if (anchorItem_) {
        anchorItem_->FreeNotification(this);
        // Choosing an anchor in design mode also switches the position to it; at run time
        // AddPosition stays as set.
        if (Designing()) {
            addPosition_ = TZivMRUAddPosition::apAnchor;
        }
    }
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetMenuItem(fw::MenuItem* item) {
    if (menuItem_ && menuItem_ != item) {
        // The entries leave the menu item given up.
        FreeGeneratedItems(menuItem_);
        menuItem_->RemoveFreeNotification(this);
    }
    menuItem_ = item;
    // With no menu item there is nowhere to build, and the old entries are already gone.
    if (!menuItem_) {
        return;
    }
    menuItem_->FreeNotification(this);
    // An anchor that is not inside the new menu item has no index there, so it is given up along
    // with its notification.
    if (anchorItem_ && menuItem_->IndexOf(anchorItem_) < 0) {
        anchorItem_->RemoveFreeNotification(this);
        anchorItem_ = nullptr;
    }
    if (!Loading()) {
        GenerateMenuItems();
    }
}

// The value is copied into the items when they are built, so a change takes a rebuild. While
// loading it is only stored, and Loaded builds once; the setters below follow the same pattern.
void TZivMenuMRU::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetGroupIndex(int groupIndex) {
    groupIndex_ = groupIndex;
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetHint(const std::string& hint) {
    hint_ = hint;
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetVisible(bool visible) {
    visible_ = visible;
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetOptions(TZivMRUOptions options) {
    options_ = options;
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetMaxMenuWidth(int width) {
    maxMenuWidth_ = width;
    if (!Loading()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetItems(const fw::StringList& items) {
    {
        const UpdatingScope updating(updating_);
        // Assign may raise several change events; under the flag they lead to a single rebuild
        // afterwards.
        items_.Assign(items);
    }
    if (!Loading() && !Designing()) {
        GenerateMenuItems();
    }
}

void TZivMenuMRU::SetMaxItems(int maxItems) {
    if (maxItems < 1) {
        return;
    }
    maxItems_ = maxItems;
    if (Loading()) {
        return;
    }
    const int separator = style_ == TZivMRUStyle::msSplit ? SeparatorIndex() : -1;
    if (separator < 0) {
        while (items_.Count() > maxItems_) {
            items_.Delete(items_.Count() - 1);
        }
        return;
    }
    // A split list keeps up to MaxItems in each group: the last ones of each go.
    while (items_.Count() - (SeparatorIndex() + 1) > maxItems_) {
        items_.Delete(items_.Count() - 1);
    }
    while (SeparatorIndex() > maxItems_) {
        items_.Delete(SeparatorIndex() - 1);
    }
}

// Only swaps the link and its notification; the list is neither written to the old store nor read
// from the new one.
void TZivMenuMRU::SetStore(TZivAbstractStore* store) {
    if (store_ && store_ != store) {
        store_->RemoveFreeNotification(this);
    }
    store_ = store;
    if (store_) {
        store_->FreeNotification(this);
    }
}

void TZivMenuMRU::SetStyle(TZivMRUStyle style) {
    style_ = style;
    if (style_ == TZivMRUStyle::msSplit) {
        // The split style shows its own "-" entry as a separator item, so the option for an
        // additional one is switched off.
        options_ &= static_cast<TZivMRUOptions>(~MRUOptionBit(TZivMRUOption::moAddSeparator));
    }
}

} // namespace kx::widgets
