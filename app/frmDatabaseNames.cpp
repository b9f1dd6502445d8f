#include "app/frmDatabase.h"

#include "app/AppGlobals.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Edit.h"
#include "framework/Messages.h"
#include "framework/Text.h"
#include "framework/TreeView.h"

#include <algorithm>
#include <string>

// Naming products, processes/locations and users (and, through the shared steps, corrective actions).
//
// A name is edited in the edit beside its tree, never in the tree itself: the edit's entry makes the node it
// names the node in edit and keeps its name as it was; every change is copied into the node at once, so the
// tree shows the name as it is typed; Esc takes the edit back (a never-named entry goes away); leaving the edit
// checks the name and, when it passes, gives it to the node and to what the node stands for: the pairs that
// carry it, and the partner nodes of the other pair tree, which move to the top node of the new name.
//
// The edit of a top node's name on a pair page names the top node even while one of its children is selected
// (the edit shows the parent's name then); the other edit names the selected child.
namespace kx::app {

namespace {

DatabaseEntry* EntryOf(const fw::TreeNode* node) {
    return node != nullptr ? static_cast<DatabaseEntry*>(node->Data()) : nullptr;
}

bool TreeHolds(const fw::TreeView* tree, const fw::TreeNode* wanted) {
    if (tree == nullptr) {
        return false;
    }
    for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (node == wanted) {
            return true;
        }
    }
    return false;
}

// The child of Tree that carries Entry (the pair's node there), or null.
fw::TreeNode* PartnerOf(const fw::TreeView& tree, const DatabaseEntry* entry) {
    if (entry == nullptr) {
        return nullptr;
    }
    for (fw::TreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (node->Level() > 0 && node->Data() == entry) {
            return node;
        }
    }
    return nullptr;
}

// The message Id with Name in place of its "%s" (a name is put in as it is, whatever it holds).
std::string MessageWithName(uint32_t id, const std::string& name) {
    std::string text = LoadResourceString(id);
    const size_t place = text.find("%s");
    if (place != std::string::npos) {
        text.replace(place, 2, name);
    }
    return text;
}

// Another sibling of Node (a top node's siblings are the other top nodes) with the name, compared exactly or
// without regard to letter case.
bool SiblingNamed(const fw::TreeNode* node, const std::string& name, bool ignoreCase) {
    const fw::TreeNode* first =
        node->Parent() != nullptr ? node->Parent()->GetFirstChild() : node->Owner().GetFirstNode();
    for (const fw::TreeNode* sibling = first; sibling != nullptr; sibling = sibling->GetNextSibling()) {
        if (sibling != node && (ignoreCase ? fw::SameText(sibling->Text(), name) : sibling->Text() == name)) {
            return true;
        }
    }
    return false;
}

} // namespace

// --- Wiring ---

void TfrmDatabase::WireNameEvents() {
    for (fw::Edit* edit : {edtProductName, edtProductLocationName}) {
        edit->OnEnter = [this](fw::Object* s) { edtProductsNameEnter(s); };
        edit->OnChange = [this](fw::Object* s) { edtProductNameChange(s); };
        edit->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
            edtProductNameKeyUp(s, key, shift);
        };
    }
    for (fw::Edit* edit : {edtLocationName, edtLocationProductName}) {
        edit->OnEnter = [this](fw::Object* s) { edtLocationsAnyNameEnter(s); };
        edit->OnChange = [this](fw::Object* s) { edtLocationNameChange(s); };
        edit->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
            edtLocationNameKeyUp(s, key, shift);
        };
    }
    edtUserName->OnEnter = [this](fw::Object* s) { edtUserNameEnter(s); };
    edtUserName->OnChange = [this](fw::Object* s) { edtUserNameChange(s); };
    edtUserName->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
        edtUserNameKeyUp(s, key, shift);
    };
    for (fw::Edit* edit :
         {edtProductName, edtProductLocationName, edtLocationName, edtLocationProductName, edtUserName}) {
        edit->OnKeyPress = [this](fw::Object* s, char& key) { edtAnyNameKeyPress(s, key); };
    }
    edtProductName->OnExit = [this](fw::Object* s) { edtProductNameExit(s); };
    edtProductLocationName->OnExit = [this](fw::Object* s) { edtProductLocationNameExit(s); };
    edtLocationName->OnExit = [this](fw::Object* s) { edtLocationNameExit(s); };
    edtLocationProductName->OnExit = [this](fw::Object* s) { edtLocationProductNameExit(s); };
    edtUserName->OnExit = [this](fw::Object* s) { edtUserNameExit(s); };
    trvProduct->OnEditing = [this](fw::Object* s, fw::TreeNode* node, bool& allow) {
        trvProductEditing(s, node, allow);
    };
    trvLocation->OnEditing = [this](fw::Object* s, fw::TreeNode* node, bool& allow) {
        trvLocationEditing(s, node, allow);
    };
    trvUser->OnEditing = [this](fw::Object* s, fw::TreeNode* node, bool& allow) { trvUserEditing(s, node, allow); };
}

// --- Entering ---

void TfrmDatabase::edtProductsNameEnter(fw::Object* sender) {
    fw::TreeNode* node = trvProduct->Selected();
    if (sender == edtProductName && node != nullptr && node->Level() > 0) {
        node = node->Parent();
    }
    if (!nameEditActive_) {
        BeginNameEdit(node);
    }
}

void TfrmDatabase::edtLocationsAnyNameEnter(fw::Object* sender) {
    fw::TreeNode* node = trvLocation->Selected();
    if (sender == edtLocationName && node != nullptr && node->Level() > 0) {
        node = node->Parent();
    }
    if (!nameEditActive_) {
        BeginNameEdit(node);
    }
}

void TfrmDatabase::edtUserNameEnter(fw::Object*) {
    NameEditEnter(trvUser);
}

void TfrmDatabase::NameEditEnter(fw::TreeView* tree) {
    if (!nameEditActive_ && tree != nullptr) {
        BeginNameEdit(tree->Selected());
    }
}

void TfrmDatabase::BeginNameEdit(fw::TreeNode* node) {
    if (node == nullptr) {
        return;
    }
    editNode_ = node;
    nameBeforeEdit_ = node->Text();
    nameEditActive_ = true;
}

// --- Typing ---

void TfrmDatabase::edtProductNameChange(fw::Object* sender) {
    NameEditChange(static_cast<fw::Edit*>(sender), trvProduct);
}

void TfrmDatabase::edtLocationNameChange(fw::Object* sender) {
    NameEditChange(static_cast<fw::Edit*>(sender), trvLocation);
}

void TfrmDatabase::edtUserNameChange(fw::Object* sender) {
    NameEditChange(static_cast<fw::Edit*>(sender), trvUser);
}

void TfrmDatabase::NameEditChange(fw::Edit* edit, fw::TreeView*) {
    if (updating_ || edit == nullptr || !nameEditActive_ || !EditNodeAlive() || NameEditOf(editNode_) != edit) {
        return;
    }
    // Pasted text (or text set from elsewhere) has not passed the key filter: what it refuses is taken out
    // here, so that nothing but what can be typed reaches a name.
    const std::string cleaned = FilteredName(edit->Text());
    if (cleaned != edit->Text()) {
        const bool typed = edit->Modified();
        const int caret = edit->SelStart();
        edit->SetText(cleaned); // comes back here with the clean text
        edit->SetModified(typed);
        edit->SetSelStart(std::min(caret, static_cast<int>(cleaned.size())));
        return;
    }
    editNode_->SetText(cleaned);
    modified_ = true;
}

void TfrmDatabase::edtAnyNameKeyPress(fw::Object*, char& key) {
    FilterNameKey(key);
}

bool TfrmDatabase::IsSelectOrCopyKey(char key) {
    return key == kCtrlA || key == kCtrlC;
}

void TfrmDatabase::FilterNameKey(char& key) {
    const auto code = static_cast<unsigned char>(key);
    if (((code < 32 && code != 8) || code >= 128) && !IsSelectOrCopyKey(key)) {
        key = 0;
    }
}

std::string TfrmDatabase::FilteredName(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 128) {
            kept += c;
        }
    }
    return kept;
}

// --- Esc and Enter ---

void TfrmDatabase::edtProductNameKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState) {
    NameEditKeyUp(static_cast<fw::Edit*>(sender), trvProduct, key);
}

void TfrmDatabase::edtLocationNameKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState) {
    NameEditKeyUp(static_cast<fw::Edit*>(sender), trvLocation, key);
}

void TfrmDatabase::edtUserNameKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState) {
    NameEditKeyUp(static_cast<fw::Edit*>(sender), trvUser, key);
}

void TfrmDatabase::NameEditKeyUp(fw::Edit* edit, fw::TreeView* tree, uint16_t key) {
    if (key != fw::VK_ESCAPE && key != fw::VK_RETURN) {
        return;
    }
    if (swallowKeyUp_) {
        // The key that closed a validation message.
        swallowKeyUp_ = false;
        return;
    }
    if (edit == nullptr || !nameEditActive_ || !EditNodeAlive() || NameEditOf(editNode_) != edit) {
        return;
    }
    if (key == fw::VK_RETURN) {
        // Enter takes the name as Tab does: the focus goes on, and leaving the edit checks and takes the name,
        // or keeps the focus here with the reason.
        SelectNext(edit, true, true);
        return;
    }
    fw::TreeNode* node = editNode_;
    if (nameBeforeEdit_.empty()) {
        // A new entry that never had a name is taken back, as if it had not been made.
        fw::TreeView& owner = node->Owner();
        EndNameEdit(edit);
        owner.SetSelected(node);
        DeleteSelectedItem(false);
        fw::TreeView* back = tree != nullptr ? tree : &owner;
        if (back->CanFocus()) {
            back->SetFocus();
        }
        return;
    }
    node->SetText(nameBeforeEdit_);
    {
        const bool wasUpdating = updating_;
        updating_ = true;
        edit->SetText(nameBeforeEdit_);
        updating_ = wasUpdating;
    }
    edit->SelectAll();
    edit->SetModified(false);
}

// --- Leaving ---

void TfrmDatabase::edtProductNameExit(fw::Object* sender) {
    PairNameExit(static_cast<fw::Edit*>(sender), trvProduct, trvLocation, true);
}

void TfrmDatabase::edtProductLocationNameExit(fw::Object* sender) {
    PairNameExit(static_cast<fw::Edit*>(sender), trvProduct, trvLocation, true);
}

void TfrmDatabase::edtLocationNameExit(fw::Object* sender) {
    PairNameExit(static_cast<fw::Edit*>(sender), trvLocation, trvProduct, false);
}

void TfrmDatabase::edtLocationProductNameExit(fw::Object* sender) {
    PairNameExit(static_cast<fw::Edit*>(sender), trvLocation, trvProduct, false);
}

void TfrmDatabase::edtUserNameExit(fw::Object* sender) {
    UserNameExit(static_cast<fw::Edit*>(sender));
}

void TfrmDatabase::PairNameExit(fw::Edit* edit, fw::TreeView* tree, fw::TreeView* other, bool productsOnTop) {
    // Nothing while a message is open (its own focus moves come here too), nothing for an edit that is not
    // the one of the node in edit.
    if (edit == nullptr || !edit->HandleAllocated() || !nameEditActive_ || !messagesEnabled_) {
        return;
    }
    if (!EditNodeAlive()) {
        // The node went while its name was edited (deleted by a command): nothing is left to name.
        EndNameEdit(edit);
        return;
    }
    fw::TreeNode* node = editNode_;
    if (&node->Owner() != tree || NameEditOf(node) != edit) {
        return;
    }
    const bool top = node->Level() == 0;
    // A top node of the product tree and a child of the location tree are products.
    const bool namesProduct = top == productsOnTop;

    const std::string name = UpperFirst(FilteredName(edit->Text()));
    if (name.empty()) {
        ShowValidationMessage(LoadResourceString(1832), edit);
        return;
    }
    if (name == nameBeforeEdit_ || !edit->Modified()) {
        // Nothing to take: what was typed on the way (another letter case) goes back too.
        node->SetText(nameBeforeEdit_);
        if (edit->Text() != nameBeforeEdit_) {
            const bool wasUpdating = updating_;
            updating_ = true;
            edit->SetText(nameBeforeEdit_);
            updating_ = wasUpdating;
        }
        EndNameEdit(edit);
        return;
    }
    if (edit->Text() != name) {
        edit->SetText(name); // the node follows through the change
        edit->SetModified(true);
    }
    modified_ = true;

    if (!StartsWithCapital(name)) {
        ShowValidationMessage(LoadResourceString(namesProduct ? 1838 : 1837), edit);
        return;
    }
    if (SiblingNamed(node, name, false)) {
        const uint32_t id = top ? (namesProduct ? 1833 : 1835) : (namesProduct ? 1836 : 1834);
        ShowValidationMessage(MessageWithName(id, name), edit);
        return;
    }

    node->SetText(name);
    if (top) {
        // Each pair of the top node takes the name, and so does its node in the other tree.
        for (fw::TreeNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            DatabaseEntry* entry = EntryOf(child);
            if (entry == nullptr) {
                continue;
            }
            (productsOnTop ? entry->productName : entry->locationName) = name;
            if (fw::TreeNode* partner = PartnerOf(*other, entry)) {
                partner->SetText(name);
            }
        }
    } else if (DatabaseEntry* entry = EntryOf(node)) {
        (productsOnTop ? entry->locationName : entry->productName) = name;
        MovePartnerToTop(node, other, name);
    }
    productCount_ = static_cast<uint16_t>(trvProduct->TopCount());
    locationCount_ = static_cast<uint16_t>(trvLocation->TopCount());
    SortTrees();
    if (TreeHolds(tree, node)) {
        node->MakeVisible();
    }
    EndNameEdit(edit);
}

void TfrmDatabase::MovePartnerToTop(fw::TreeNode* node, fw::TreeView* other, const std::string& name) {
    fw::TreeNode* partner = PartnerOf(*other, EntryOf(node));
    if (partner == nullptr) {
        return;
    }
    fw::TreeNode* oldTop = partner->Parent();
    fw::TreeNode* newTop = other->FindTopNode(name);
    if (newTop == oldTop) {
        return;
    }
    if (newTop == nullptr) {
        newTop = other->Add(nullptr, name);
    }
    partner->MoveTo(newTop, fw::TreeAttachMode::naAddChild);
    if (oldTop != nullptr && !oldTop->HasChildren()) {
        // A process/location (or product) that no pair keeps any more is gone with its last pair's rename.
        other->Delete(oldTop);
    }
}

void TfrmDatabase::UserNameExit(fw::Edit* edit) {
    if (edit == nullptr || !edit->HandleAllocated() || !nameEditActive_ || !messagesEnabled_) {
        return;
    }
    if (!EditNodeAlive()) {
        EndNameEdit(edit);
        return;
    }
    fw::TreeNode* node = editNode_;
    if (&node->Owner() != trvUser || edit != edtUserName) {
        return;
    }
    // User names are taken as typed.
    const std::string name = FilteredName(edit->Text());
    if (name.empty()) {
        ShowValidationMessage(LoadResourceString(1832), edit);
        return;
    }
    if (name == nameBeforeEdit_ || !edit->Modified()) {
        node->SetText(nameBeforeEdit_);
        EndNameEdit(edit);
        return;
    }
    modified_ = true;
    if (SiblingNamed(node, name, true)) {
        ShowValidationMessage(MessageWithName(1823, name), edit);
        return;
    }
    node->SetText(name);
    if (auto* user = static_cast<DatabaseUser*>(node->Data())) {
        user->name = name;
    }
    if (trvUser->SortType() == fw::TreeSortType::stText) {
        trvUser->AlphaSort();
    }
    EndNameEdit(edit);
}

void TfrmDatabase::EndNameEdit(fw::Edit* edit) {
    editNode_ = nullptr;
    nameBeforeEdit_.clear();
    nameEditActive_ = false;
    if (edit != nullptr) {
        edit->SetModified(false);
    }
}

void TfrmDatabase::ExitNameEdit(fw::Edit* edit) {
    if (edit == edtProductName) {
        edtProductNameExit(edit);
    } else if (edit == edtProductLocationName) {
        edtProductLocationNameExit(edit);
    } else if (edit == edtLocationName) {
        edtLocationNameExit(edit);
    } else if (edit == edtLocationProductName) {
        edtLocationProductNameExit(edit);
    } else if (edit == edtUserName) {
        edtUserNameExit(edit);
    } else if (edit == edtCorrectiveAction) {
        edtCorrectiveActionExit(edit);
    }
}

// --- Starting from the tree ---

fw::Edit* TfrmDatabase::NameEditOf(const fw::TreeNode* node) const {
    if (node == nullptr) {
        return nullptr;
    }
    const fw::TreeView* tree = &node->Owner();
    const bool top = node->Level() == 0;
    if (tree == trvProduct) {
        return top ? edtProductName : edtProductLocationName;
    }
    if (tree == trvLocation) {
        return top ? edtLocationName : edtLocationProductName;
    }
    if (tree == trvUser) {
        return edtUserName;
    }
    if (tree == trvCorrectiveActions) {
        return edtCorrectiveAction;
    }
    return nullptr;
}

bool TfrmDatabase::EditNodeAlive() const {
    if (editNode_ == nullptr) {
        return false;
    }
    for (const fw::TreeView* tree : {trvProduct, trvLocation, trvUser, trvCorrectiveActions}) {
        if (TreeHolds(tree, editNode_)) {
            return true;
        }
    }
    return false;
}

void TfrmDatabase::StartNameEdit(fw::TreeNode* node) {
    if (node == nullptr) {
        return;
    }
    if (nameEditActive_ && editNode_ != node) {
        // The name in edit elsewhere is checked first, as leaving its edit would; a refusal keeps it (and the
        // focus in its edit). An edit that no longer holds the focus has nothing to keep.
        fw::Edit* current = EditNodeAlive() ? NameEditOf(editNode_) : nullptr;
        const bool focused = current != nullptr && current->Focused();
        if (focused) {
            ExitNameEdit(current);
        }
        if (nameEditActive_ && editNode_ != node) {
            if (focused) {
                return;
            }
            EndNameEdit(current);
        }
    }
    if (!node->Selected()) {
        node->Owner().SetSelected(node);
    }
    fw::Edit* edit = NameEditOf(node);
    if (edit != nullptr && !edit->Focused() && edit->CanFocus()) {
        edit->SetFocus();
    }
    if (!nameEditActive_) {
        BeginNameEdit(node);
        if (edit != nullptr) {
            edit->SetModified(false);
        }
    }
}

void TfrmDatabase::trvProductEditing(fw::Object*, fw::TreeNode* node, bool& allowEdit) {
    allowEdit = false;
    StartNameEdit(node);
}

void TfrmDatabase::trvLocationEditing(fw::Object*, fw::TreeNode* node, bool& allowEdit) {
    allowEdit = false;
    StartNameEdit(node);
}

void TfrmDatabase::trvUserEditing(fw::Object*, fw::TreeNode* node, bool& allowEdit) {
    allowEdit = false;
    // A database that may only be viewed takes no change, so starting to look at a name is none either.
    if (mode_ != EditorMode::kReadOnly) {
        modified_ = true;
    }
    StartNameEdit(node);
}

} // namespace kx::app
