#include "app/database/frmDatabase.h"

#include "app/shared/AppGlobals.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Edit.h"
#include "framework/Format.h"
#include "framework/Messages.h"
#include "framework/Text.h"
#include "framework/TreeView.h"

#include <unordered_set>

// The Corrective Actions page and the two check lists that choose a pair's corrective actions.
//
// The page keeps one top node per corrective action; its text is the name, and a pair names the actions that
// apply to it by those texts. So a rename or a delete on the page reaches into every pair: the pair lists are
// changed in place, and the two check lists (which show the page's names in its order) are marked stale and
// filled again the next time a pair's details are shown.
namespace kx::app {

namespace {

constexpr uint32_t kIdNameMissing = 1961;
constexpr uint32_t kIdNameTaken = 1962;

DatabaseEntry* EntryOf(const fw::TreeNode* node) {
    return node != nullptr ? static_cast<DatabaseEntry*>(node->Data()) : nullptr;
}

// Visits every pair once: the two pair trees share one DatabaseEntry per pair, so a pair seen in the first
// tree is skipped in the second; one found in the second tree only (the trees disagree) is still reached.
// Each tree is walked in outline order (children before the next sibling) under one update.
template <typename Visit> void ForEachPairOnce(std::initializer_list<fw::TreeView*> trees, Visit visit) {
    std::unordered_set<const DatabaseEntry*> seen;
    for (fw::TreeView* tree : trees) {
        if (tree == nullptr) {
            continue;
        }
        tree->BeginUpdate();
        for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            DatabaseEntry* entry = node->Level() > 0 ? EntryOf(node) : nullptr;
            if (entry != nullptr && seen.insert(entry).second) {
                visit(*entry);
            }
        }
        tree->EndUpdate();
    }
}

} // namespace

void TfrmDatabase::WireCorrectiveActionEvents() {
    edtCorrectiveAction->OnEnter = [this](fw::Object* s) { edtCorrectiveActionEnter(s); };
    edtCorrectiveAction->OnChange = [this](fw::Object* s) { edtCorrectiveActionChange(s); };
    edtCorrectiveAction->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
        edtCorrectiveActionKeyUp(s, key, shift);
    };
    edtCorrectiveAction->OnKeyPress = [](fw::Object*, char& key) { FilterNameKey(key); };
    edtCorrectiveAction->OnExit = [this](fw::Object* s) { edtCorrectiveActionExit(s); };

    trvCorrectiveActions->OnChanging = [this](fw::Object* s, fw::TreeNode* node, bool& allow) {
        trvCorrectiveActionChanging(s, node, allow);
    };
    trvCorrectiveActions->OnChange = [this](fw::Object* s, fw::TreeNode* node) { trvCorrectiveActionChange(s, node); };
    trvCorrectiveActions->OnDeletion = [this](fw::Object* s, fw::TreeNode* node) {
        trvCorrectiveActionDeletion(s, node);
    };
    trvCorrectiveActions->OnEditing = [this](fw::Object* s, fw::TreeNode* node, bool& allow) {
        trvCorrectiveActionEditing(s, node, allow);
    };
    trvCorrectiveActions->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
        trvCorrectiveActionKeyUp(s, key, shift);
    };

    lcbProductCorrectiveActions->OnStateChange = [this](fw::Object* s, int index, widgets::TZivCheckState oldState,
                                                        widgets::TZivCheckState newState) {
        lcbProductCorrectiveActionChange(s, index, oldState, newState);
    };
    lcbLocationCorrectiveActions->OnStateChange = [this](fw::Object* s, int index, widgets::TZivCheckState oldState,
                                                         widgets::TZivCheckState newState) {
        lcbLocationCorrectiveActionChange(s, index, oldState, newState);
    };
}

// --- The name edit ---

void TfrmDatabase::edtCorrectiveActionEnter(fw::Object*) {
    NameEditEnter(trvCorrectiveActions);
}

void TfrmDatabase::edtCorrectiveActionChange(fw::Object*) {
    NameEditChange(edtCorrectiveAction, trvCorrectiveActions);
}

void TfrmDatabase::edtCorrectiveActionKeyUp(fw::Object*, uint16_t& key, fw::ShiftState) {
    NameEditKeyUp(edtCorrectiveAction, trvCorrectiveActions, key);
}

void TfrmDatabase::edtCorrectiveActionExit(fw::Object*) {
    if (!edtCorrectiveAction->HandleAllocated() || !CorrectiveActionInEdit()) {
        return;
    }
    (void)AcceptCorrectiveActionName();
}

bool TfrmDatabase::CorrectiveActionInEdit() const {
    return nameEditActive_ && EditNodeAlive() && NameEditOf(editNode_) == edtCorrectiveAction;
}

// The name as typed (no capital is forced on a corrective action) must be given and must differ, letter case
// aside, from every other corrective action's; a refusal keeps the focus in the edit. An accepted rename is
// carried into every pair that chose the action, at the same place of its list.
bool TfrmDatabase::AcceptCorrectiveActionName() {
    fw::TreeNode* node = editNode_;
    const std::string name = edtCorrectiveAction->Text();
    if (name.empty()) {
        ShowValidationMessage(LoadResourceString(kIdNameMissing), edtCorrectiveAction);
        return false;
    }
    if (name == nameBeforeEdit_ || !edtCorrectiveAction->Modified()) {
        EndNameEdit(edtCorrectiveAction);
        return true;
    }
    modified_ = true;
    if (CorrectiveActionNameTaken(name, node)) {
        ShowValidationMessage(fw::Format(LoadResourceString(kIdNameTaken), {name}), edtCorrectiveAction);
        return false;
    }
    node->SetText(name);
    if (!nameBeforeEdit_.empty()) {
        RenameCorrectiveActionEverywhere(nameBeforeEdit_, name);
    }
    correctiveActionsStale_ = true;
    EndNameEdit(edtCorrectiveAction);
    return true;
}

bool TfrmDatabase::CorrectiveActionNameTaken(const std::string& name, const fw::TreeNode* node) const {
    for (fw::TreeNode* other = trvCorrectiveActions->GetFirstNode(); other != nullptr;
         other = other->GetNextSibling()) {
        if (other != node && fw::SameText(other->Text(), name)) {
            return true;
        }
    }
    return false;
}

// --- The tree ---

void TfrmDatabase::trvCorrectiveActionChanging(fw::Object*, fw::TreeNode*, bool& allowChange) {
    if (!ValidateSpecRange()) {
        allowChange = false;
        return;
    }
    if (CorrectiveActionInEdit()) {
        // A name the exit refused (its message has just been shown) must not be left behind in the tree; one
        // it has not seen yet is taken as the exit takes it, so that the pairs follow the tree.
        const std::string name = edtCorrectiveAction->Text();
        if (name.empty() || CorrectiveActionNameTaken(name, editNode_) || !AcceptCorrectiveActionName()) {
            allowChange = false;
        }
    }
}

void TfrmDatabase::trvCorrectiveActionChange(fw::Object*, fw::TreeNode*) {
    ShowCorrectiveActionDetails();
}

// The node goes (from the items' delete, which has asked its question, or from the Esc of a name edit that
// never got a name): no pair keeps its name, and the check lists no longer offer it.
void TfrmDatabase::trvCorrectiveActionDeletion(fw::Object*, fw::TreeNode* node) {
    node->SetData(nullptr);
    if (editNode_ == node) {
        // Its name edit goes with it (the edit is hidden below when no action remains).
        EndNameEdit(edtCorrectiveAction);
        editNode_ = nullptr;
        nameEditActive_ = false;
    }
    // The node is still in the tree while it is told of: the edit stays only when another one remains.
    ShowCorrectiveActionDetails();
    if (trvCorrectiveActions->Count() <= 1) {
        lblCorrectiveAction->SetVisible(false);
        edtCorrectiveAction->SetVisible(false);
    }
    if (!node->Text().empty()) {
        RemoveCorrectiveActionEverywhere(node->Text());
    }
    correctiveActionsStale_ = true;
    if (!updating_) {
        modified_ = true;
    }
}

void TfrmDatabase::trvCorrectiveActionEditing(fw::Object*, fw::TreeNode* node, bool& allowEdit) {
    // Names are edited in the edit beside the tree, never in the tree itself.
    allowEdit = false;
    StartNameEdit(node);
}

void TfrmDatabase::trvCorrectiveActionKeyUp(fw::Object*, uint16_t& key, fw::ShiftState shift) {
    if (mode_ == EditorMode::kReadOnly) {
        return;
    }
    switch (key) {
    case fw::VK_INSERT:
        if ((shift & (fw::ssShift | fw::ssCtrl)) == 0) {
            NewCorrectiveAction();
        }
        break;
    case fw::VK_DELETE:
    case fw::VK_BACK:
        DeleteSelected();
        break;
    case fw::VK_F2:
        if (trvCorrectiveActions->Count() > 0) {
            (void)trvCorrectiveActions->StartEditing(trvCorrectiveActions->Selected());
        }
        break;
    default:
        break;
    }
}

// --- The check lists ---

void TfrmDatabase::lcbProductCorrectiveActionChange(fw::Object*, int index, widgets::TZivCheckState,
                                                    widgets::TZivCheckState newState) {
    CorrectiveActionChecked(*lcbProductCorrectiveActions, *trvProduct, index, newState);
}

void TfrmDatabase::lcbLocationCorrectiveActionChange(fw::Object*, int index, widgets::TZivCheckState,
                                                     widgets::TZivCheckState newState) {
    CorrectiveActionChecked(*lcbLocationCorrectiveActions, *trvLocation, index, newState);
}

void TfrmDatabase::CorrectiveActionChecked(widgets::TZivCheckList& list, fw::TreeView& tree, int index,
                                           widgets::TZivCheckState newState) {
    if (updating_) {
        return;
    }
    DatabaseEntry* entry =
        tree.Selected() != nullptr && tree.Selected()->Level() > 0 ? EntryOf(tree.Selected()) : nullptr;
    if (entry == nullptr || index < 0 || index >= list.Count()) {
        return;
    }
    if (correctiveActionsStale_) {
        // The list still shows names from before a rename or delete: its item may no longer be an action.
        // It is filled again, with the pair's states, and the click counts for nothing.
        &tree == trvProduct ? ShowProductDetails() : ShowLocationDetails();
        return;
    }
    const std::string name = list.Item(index);
    SetPairCorrectiveAction(*entry, name, newState == widgets::TZivCheckState::cbChecked);
    modified_ = true;
    // The other page's list shows the same pair when its tree has the partner selected.
    fw::TreeView* otherTree = &tree == trvProduct ? trvLocation : trvProduct;
    widgets::TZivCheckList* otherList =
        &tree == trvProduct ? lcbLocationCorrectiveActions : lcbProductCorrectiveActions;
    if (otherTree->Selected() != nullptr && otherTree->Selected()->Level() > 0 &&
        EntryOf(otherTree->Selected()) == entry && index < otherList->Count() && otherList->Item(index) == name) {
        const bool wasUpdating = updating_;
        updating_ = true;
        otherList->SetStates(index, PairHasCorrectiveAction(*entry, name) ? widgets::TZivCheckState::cbChecked
                                                                          : widgets::TZivCheckState::cbUnchecked);
        updating_ = wasUpdating;
    }
}

// --- Renames and deletes in every pair ---

void TfrmDatabase::RenameCorrectiveActionEverywhere(const std::string& oldName, const std::string& newName) {
    ForEachPairOnce({trvProduct, trvLocation},
                    [&](DatabaseEntry& entry) { RenamePairCorrectiveAction(entry, oldName, newName); });
}

void TfrmDatabase::RemoveCorrectiveActionEverywhere(const std::string& name) {
    ForEachPairOnce({trvProduct, trvLocation}, [&](DatabaseEntry& entry) { RemovePairCorrectiveAction(entry, name); });
}

} // namespace kx::app
