#include "app/frmDatabase.h"

#include "app/AppGlobals.h"
#include "app/DatabaseRecords.h"
#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/Format.h"
#include "framework/Messages.h"
#include "framework/SpeedButton.h"
#include "framework/TreeView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

// Adding and deleting products, processes/locations, pairs, users and corrective actions, and the order of
// the two pair trees.
//
// The two pair trees mirror each other: a pair is a child node in both (under its product in trvProduct and
// under its process/location in trvLocation), and both child nodes point to the same DatabaseEntry, which is
// freed once, when the pair goes. A top node without children is an item without a partner; it lives in its
// own tree only.
//
// A new item gets an empty text until the user names it: the name edit knows a never-named entry by its empty
// name. A new pair made under a node therefore sits in the other tree under a new top node with an empty
// text, which the naming moves to the top node of the real name; a top node with an empty text that a delete
// leaves without children in the other tree is removed with it, as it was never an item of its own.
namespace kx::app {

namespace {

// How the delete question names a child entry: '"Van" under "Milk"'.
constexpr uint32_t kIdUnderParent = 1236;

DatabaseEntry* EntryOf(const fw::TreeNode* node) {
    return node != nullptr ? static_cast<DatabaseEntry*>(node->Data()) : nullptr;
}

// The child node of Other that carries Entry: under the top node named TopName first (where the mirror puts
// it), then anywhere.
fw::TreeNode* FindPartner(const fw::TreeView& other, const std::string& topName, const DatabaseEntry* entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    if (const fw::TreeNode* top = other.FindTopNode(topName)) {
        for (fw::TreeNode* child = top->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (child->Data() == entry) {
                return child;
            }
        }
    }
    for (fw::TreeNode* node = other.GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (node->Level() > 0 && node->Data() == entry) {
            return node;
        }
    }
    return nullptr;
}

// Deletes a partner child of the other tree (its data detached; the caller frees the pair). Its top node
// stays when it has other children or a name; an unnamed top node left empty goes with it.
void DeletePartner(fw::TreeView& other, fw::TreeNode* partner) {
    if (partner == nullptr) {
        return;
    }
    fw::TreeNode* top = partner->Parent();
    partner->SetData(nullptr);
    other.Delete(partner);
    if (top != nullptr && !top->HasChildren() && top->Text().empty()) {
        other.Delete(top);
    }
}

// Adds a node just after Selected among its siblings (a null Selected: the last top node). In a tree sorted
// by text the node goes to its sorted place whatever is asked.
fw::TreeNode* AddAfter(fw::TreeView& tree, fw::TreeNode* selected, const std::string& text, void* data = nullptr) {
    if (selected != nullptr && selected->GetNextSibling() != nullptr) {
        return tree.Insert(selected->GetNextSibling(), text, data);
    }
    return tree.Add(selected, text, data);
}

// Adds an item to Tree (whose top nodes are products when ProductsOnTop) for the selection:
//   - nothing selected: a new top node, or nothing for a command that adds below the selection (Under);
//   - a top node selected: a new top node after it, or with Under a new child of it;
//   - a child selected: a new child after it under the same parent, whichever command.
// A new child is a pair: a new DatabaseEntry with the defaults of a new pair and the parent's text as its
// partner's name, shown in Other as a child (the parent's text) of a new unnamed top node. The new node, or
// null when nothing was added.
fw::TreeNode* AddPairItem(TfrmDatabase& form, fw::TreeView& tree, fw::TreeView& other, bool productsOnTop, bool under) {
    fw::TreeNode* selected = tree.Selected();
    if (selected == nullptr) {
        return under ? nullptr : tree.Add(nullptr, std::string());
    }
    fw::TreeNode* parent = selected->Level() > 0 ? selected->Parent() : (under ? selected : nullptr);
    if (parent == nullptr) {
        return AddAfter(tree, selected, std::string());
    }
    auto entry = std::make_unique<DatabaseEntry>();
    form.InitNewItemSpecs(*entry);
    entry->scale = form.Scale();
    (productsOnTop ? entry->productName : entry->locationName) = parent->Text();
    fw::TreeNode* node = parent == selected ? tree.AddChild(parent, std::string(), entry.get())
                                            : AddAfter(tree, selected, std::string(), entry.get());
    other.AddChild(other.Add(nullptr, std::string()), parent->Text(), entry.get());
    entry.release(); // shared by the two child nodes now; freed when the pair is deleted
    return node;
}

// Deletes Node of Tree with what it stands for in Other: a top node with its children and their partners, a
// child with its partner. Every pair that goes is freed once. A top node of either tree left without
// children stays as an item without partner (but see DeletePartner).
void DeletePairItem(fw::TreeView& tree, fw::TreeView& other, fw::TreeNode* node) {
    std::vector<std::unique_ptr<DatabaseEntry>> gone;
    tree.BeginUpdate();
    other.BeginUpdate();
    const bool isTop = node->Level() == 0;
    for (fw::TreeNode* child = isTop ? node->GetFirstChild() : node; child != nullptr;
         child = isTop ? child->GetNextSibling() : nullptr) {
        DatabaseEntry* entry = EntryOf(child);
        child->SetData(nullptr);
        if (entry != nullptr) {
            DeletePartner(other, FindPartner(other, child->Text(), entry));
            gone.emplace_back(entry);
        }
    }
    tree.Delete(node);
    other.EndUpdate();
    tree.EndUpdate();
}

// The item counts: the top nodes of the product, process/location and user trees.
void CountTopNodes(const TfrmDatabase& form, uint16_t& products, uint16_t& locations, uint16_t& users) {
    products = static_cast<uint16_t>(form.trvProduct->TopCount());
    locations = static_cast<uint16_t>(form.trvLocation->TopCount());
    users = static_cast<uint16_t>(form.trvUser->TopCount());
}

// Starts and ends one update of a list box's display.
void BeginListUpdate(widgets::TZivCheckList* list) {
    list->Perform(fw::WM_SETREDRAW, 0, 0);
}

void EndListUpdate(widgets::TZivCheckList* list) {
    list->Perform(fw::WM_SETREDRAW, 1, 0);
    list->Invalidate();
}

// A whole number read from a field's range text; Fallback when the text holds none.
long RangeNumber(const std::string& text, long fallback) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() || errno != 0 ? fallback : value;
}

// Every pair once: the children of the product tree (each pair has exactly one child node there).
template <typename Visit> void ForEachPair(const fw::TreeView& tree, Visit visit) {
    for (fw::TreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (DatabaseEntry* entry = node->Level() > 0 ? EntryOf(node) : nullptr) {
            visit(*entry);
        }
    }
}

// Asks the delete question Id, followed by the entry it deletes (Named; none for an entry never named), when
// the user's settings want it; true when the delete may go on.
bool ConfirmDelete(TfrmMain& mainForm, uint32_t id, const std::string& named) {
    if (!mainForm.GetSettings().ConfirmOnDelete()) {
        return true;
    }
    const std::string question = LoadResourceString(id) + (named.empty() ? std::string() : "\n\n" + named);
    return fw::MessageBox(question, LoadResourceString(1901), fw::MB_YESNO | fw::MB_ICONQUESTION) == fw::IDYES;
}

} // namespace

// --- New ---

// A product or process/location just added (null: nothing was): counted, selected, shown and named.
void TfrmDatabase::FinishNewPairItem(fw::TreeNode* node, int page) {
    if (node == nullptr) {
        return;
    }
    CountTopNodes(*this, productCount_, locationCount_, userCount_);
    modified_ = true;
    node->Owner().SetSelected(node);
    page == kPageProducts ? ShowProductDetails() : ShowLocationDetails();
    StartNameEdit(node);
}

void TfrmDatabase::NewProduct() {
    if (!SettleNameEdit()) {
        return;
    }
    const int page = ActivePageTag();
    fw::TreeNode* node = nullptr;
    if (page == kPageProducts) {
        node = AddPairItem(*this, *trvProduct, *trvLocation, true, false);
    } else if (page == kPageLocations) {
        node = AddPairItem(*this, *trvLocation, *trvProduct, false, true);
    }
    FinishNewPairItem(node, page);
}

void TfrmDatabase::NewLocation() {
    if (!SettleNameEdit()) {
        return;
    }
    const int page = ActivePageTag();
    fw::TreeNode* node = nullptr;
    if (page == kPageLocations) {
        node = AddPairItem(*this, *trvLocation, *trvProduct, false, false);
    } else if (page == kPageProducts) {
        node = AddPairItem(*this, *trvProduct, *trvLocation, true, true);
    }
    FinishNewPairItem(node, page);
}

void TfrmDatabase::NewUser() {
    if (ActivePageTag() != kPageUsers || !SettleNameEdit()) {
        return;
    }
    auto user = std::make_unique<DatabaseUser>();
    user->userNumber = kNewUserNumber;
    user->second = 0;
    fw::TreeNode* node = AddAfter(*trvUser, trvUser->Selected(), std::string(), user.get());
    user.release(); // the node owns it now
    CountTopNodes(*this, productCount_, locationCount_, userCount_);
    modified_ = true;
    trvUser->SetSelected(node);
    ShowUserDetails();
    StartNameEdit(node);
}

void TfrmDatabase::NewCorrectiveAction() {
    if (ActivePageTag() != kPageCorrectiveActions || !SettleNameEdit()) {
        return;
    }
    fw::TreeNode* node = trvCorrectiveActions->Add(nullptr, std::string());
    correctiveActionsStale_ = true;
    modified_ = true;
    trvCorrectiveActions->SetSelected(node);
    ShowCorrectiveActionDetails();
    StartNameEdit(node);
}

// --- Delete ---

std::string TfrmDatabase::NodeNamed(const fw::TreeNode* node) const {
    // A name in edit is not the entry's yet: the entry goes by the name it had.
    const auto nameOf = [this](const fw::TreeNode* n) {
        return n == editNode_ && !nameBeforeEdit_.empty() ? nameBeforeEdit_ : n->Text();
    };
    const std::string name = nameOf(node);
    if (name.empty()) {
        return {};
    }
    const std::string quoted = "\"" + name + "\"";
    if (node->Parent() == nullptr) {
        return quoted;
    }
    return fw::Format(LoadResourceString(kIdUnderParent), {quoted, nameOf(node->Parent())});
}

void TfrmDatabase::DeleteSelected() {
    DeleteSelectedItem(true);
}

void TfrmDatabase::DeleteSelectedItem(bool ask) {
    const int page = ActivePageTag();
    fw::TreeView* tree = nullptr;
    uint32_t question = 0;
    switch (page) {
    case kPageProducts:
        tree = trvProduct;
        question = 1841;
        break;
    case kPageLocations:
        tree = trvLocation;
        question = 1841;
        break;
    case kPageUsers:
        tree = trvUser;
        question = 1822;
        break;
    case kPageCorrectiveActions:
        tree = trvCorrectiveActions;
        question = 1824;
        break;
    default:
        return;
    }
    if (tree->Selected() == nullptr || (ask && !ConfirmDelete(mainForm_, question, NodeNamed(tree->Selected())))) {
        return;
    }
    if (editNode_ != nullptr) {
        // A name in edit ends here: its node may be among what goes, and no selection change may look at it.
        // The node shows what has been typed so far; it takes back the name it had, which is the one the
        // records know it by (the pairs' corrective actions, the partner nodes of the other tree).
        const bool alive = EditNodeAlive();
        if (alive && !nameBeforeEdit_.empty() && editNode_->Text() != nameBeforeEdit_) {
            const bool wasUpdating = updating_;
            updating_ = true;
            editNode_->SetText(nameBeforeEdit_);
            updating_ = wasUpdating;
        }
        EndNameEdit(alive ? NameEditOf(editNode_) : nullptr);
    }
    fw::TreeNode* node = tree->Selected();
    switch (page) {
    case kPageProducts:
        DeletePairItem(*trvProduct, *trvLocation, node);
        ShowProductDetails();
        break;
    case kPageLocations:
        DeletePairItem(*trvLocation, *trvProduct, node);
        ShowLocationDetails();
        break;
    case kPageUsers: {
        std::unique_ptr<DatabaseUser> user(static_cast<DatabaseUser*>(node->Data()));
        node->SetData(nullptr);
        trvUser->Delete(node);
        ShowUserDetails();
        break;
    }
    default: {
        // The action is no longer offered, so no pair keeps it.
        const std::string name = node->Text();
        node->SetData(nullptr);
        trvCorrectiveActions->Delete(node);
        ForEachPair(*trvProduct, [&name](DatabaseEntry& entry) { RemovePairCorrectiveAction(entry, name); });
        correctiveActionsStale_ = true;
        FillCorrectiveActionList();
        ShowCorrectiveActionDetails();
        break;
    }
    }
    CountTopNodes(*this, productCount_, locationCount_, userCount_);
    modified_ = true;
}

// --- Defaults of a new pair ---

void TfrmDatabase::InitNewItemSpecs(DatabaseEntry& entry) {
    const AppSettings& settings = mainForm_.GetSettings();

    const uint8_t alarms = settings.DefaultAlarms();
    entry.alarmFlags = static_cast<uint16_t>(entry.alarmFlags & ~(kAlarmLowerSpec | kAlarmUpperSpec));
    if ((alarms & AppSettings::kAlarmLower) != 0) {
        entry.alarmFlags |= kAlarmLowerSpec;
    }
    if ((alarms & AppSettings::kAlarmUpper) != 0) {
        entry.alarmFlags |= kAlarmUpperSpec;
    }

    // The instrument's delay range; a record that tells none (both 0, or upside down) leaves the delay field's.
    long lowest = RecordU16(limits_.Data(), records::limits::kDelayLow);
    long highest = RecordU16(limits_.Data(), records::limits::kDelayHigh);
    if (highest == 0 || highest < lowest) {
        lowest = RangeNumber(edtProductReadingDelay->GetRangeLoStr(), 0);
        highest = RangeNumber(edtProductReadingDelay->GetRangeHiStr(), 255);
        lowest = std::clamp<long>(lowest, 0, 0xFFFF);
        highest = std::clamp<long>(highest, lowest, 0xFFFF);
    }
    const long delay = settings.DefaultReadingDelay();
    entry.readingDelay = static_cast<uint16_t>(delay >= lowest && delay <= highest ? delay : lowest);

    // The default specifications, held to the range the instrument measures (when it is known).
    double lower = settings.DefaultLowerSpec();
    double upper = settings.DefaultUpperSpec();
    if (std::isfinite(specLow_) && std::isfinite(specHigh_) && specLow_ < specHigh_) {
        lower = std::clamp(lower, specLow_, specHigh_);
        upper = std::clamp(upper, specLow_, specHigh_);
    }
    entry.lowerSpec = static_cast<float>(lower);
    entry.upperSpec = static_cast<float>(upper);
    entry.scale = scale_;
}

// --- Order ---

void TfrmDatabase::ApplySortOrder(bool manual) {
    if ((capabilityFlags_ & kDatabaseManualOrder) == 0) {
        // An instrument without manual ordering keeps no order of its own: the boxes and buttons stay disabled
        // and both trees go by name.
        manualOrder_ = false;
        SortTrees();
        return;
    }
    manualOrder_ = manual;
    const bool wasUpdating = updating_;
    updating_ = true;
    // A database that may only be viewed shows its order but takes no change to it.
    const bool editable = mode_ != EditorMode::kReadOnly;
    cbxProductManualOrder->SetEnabled(editable);
    cbxLocationManualOrder->SetEnabled(editable);
    cbxProductManualOrder->SetChecked(manual);
    cbxLocationManualOrder->SetChecked(manual);
    updating_ = wasUpdating;
    SortTrees();
    UpdateProductButtons();
    UpdateLocationButtons();
}

void TfrmDatabase::SortTrees() {
    // With manual order the tree of the orientation keeps the user's order; the other tree always goes by name.
    // A manual-order flag from an instrument that has no manual ordering counts as off.
    fw::TreeView* leading = locationFirst_ ? trvLocation : trvProduct;
    fw::TreeView* following = locationFirst_ ? trvProduct : trvLocation;
    if (manualOrder_ && (capabilityFlags_ & kDatabaseManualOrder) != 0) {
        leading->SetSortType(fw::TreeSortType::stNone);
    } else {
        leading->SetSortType(fw::TreeSortType::stText);
        leading->AlphaSort();
    }
    following->SetSortType(fw::TreeSortType::stText);
    following->AlphaSort();
}

void TfrmDatabase::UpdateProductButtons() {
    const fw::TreeNode* selected = trvProduct->Selected();
    const bool movable = mode_ != EditorMode::kReadOnly && trvProduct->Count() > 0 && manualOrder_ &&
                         (capabilityFlags_ & kDatabaseManualOrder) != 0 && !locationFirst_ && selected != nullptr;
    btnProductUp->SetEnabled(movable && selected->GetPrevSibling() != nullptr);
    btnProductDown->SetEnabled(movable && selected->GetNextSibling() != nullptr);
}

void TfrmDatabase::UpdateLocationButtons() {
    const fw::TreeNode* selected = trvLocation->Selected();
    const bool movable = mode_ != EditorMode::kReadOnly && trvLocation->Count() > 0 && manualOrder_ &&
                         (capabilityFlags_ & kDatabaseManualOrder) != 0 && locationFirst_ && selected != nullptr;
    btnLocationUp->SetEnabled(movable && selected->GetPrevSibling() != nullptr);
    btnLocationDown->SetEnabled(movable && selected->GetNextSibling() != nullptr);
}

// --- Corrective actions in the check lists ---

void TfrmDatabase::FillCorrectiveActionList() {
    for (widgets::TZivCheckList* list : {lcbProductCorrectiveActions, lcbLocationCorrectiveActions}) {
        BeginListUpdate(list);
        list->Clear();
        for (fw::TreeNode* node = trvCorrectiveActions->GetFirstNode(); node != nullptr;
             node = node->GetNextSibling()) {
            list->AddItem(node->Text());
        }
        EndListUpdate(list);
    }
    correctiveActionsStale_ = false;
}

} // namespace kx::app
