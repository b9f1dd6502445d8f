#include "app/database/frmDatabase.h"

#include "app/widgets/entry/Zivef.h"
#include "framework/CheckBox.h"
#include "framework/Clipboard.h"
#include "framework/Edit.h"
#include "framework/SpeedButton.h"
#include "framework/Timer.h"
#include "framework/TreeView.h"
#include "framework/Windows.h"

#include <cstddef>
#include <string>

// The Edit commands of the database editor, the keyboard of its trees, manual order with the Up and Down
// buttons, and the orientation (products or processes/locations first). Drag and drop lives in
// frmDatabaseDrag.cpp.
namespace kx::app {

namespace {

// Letter and digit keys have no names of their own among the virtual keys.
constexpr uint16_t kKey8 = '8';

bool PlainKey(fw::ShiftState shift) {
    return (shift & (fw::ssShift | fw::ssCtrl | fw::ssAlt)) == 0;
}

} // namespace

void TfrmDatabase::WireOrderEvents() {
    trvProduct->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
        trvProductKeyUp(s, key, shift);
    };
    trvLocation->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) {
        trvLocationKeyUp(s, key, shift);
    };
    trvUser->OnKeyUp = [this](fw::Object* s, uint16_t& key, fw::ShiftState shift) { trvUserKeyUp(s, key, shift); };
    for (fw::TreeView* tree : {trvProduct, trvLocation}) {
        tree->OnCollapsing = [this](fw::Object* s, fw::TreeNode* node, bool& allow) {
            trvProdOrLocCollapsing(s, node, allow);
        };
        tree->OnMouseDown = [this](fw::Object* s, fw::MouseButton button, fw::ShiftState shift, int x, int y) {
            trvMouseDown(s, button, shift, x, y);
        };
        tree->OnMouseMove = [this](fw::Object* s, fw::ShiftState shift, int x, int y) { trvMouseMove(s, shift, x, y); };
        tree->OnMouseUp = [this](fw::Object* s, fw::MouseButton button, fw::ShiftState shift, int x, int y) {
            trvMouseUp(s, button, shift, x, y);
        };
    }
    btnProductUp->OnClick = [this](fw::Object* s) { btnProductUpClick(s); };
    btnProductDown->OnClick = [this](fw::Object* s) { btnProductDownClick(s); };
    btnLocationUp->OnClick = [this](fw::Object* s) { btnLocationUpClick(s); };
    btnLocationDown->OnClick = [this](fw::Object* s) { btnLocationDownClick(s); };
    cbxProductManualOrder->OnClick = [this](fw::Object* s) { cbxManualOrderClick(s); };
    cbxLocationManualOrder->OnClick = [this](fw::Object* s) { cbxManualOrderClick(s); };
    btnProductFirst->OnClick = [this](fw::Object* s) { btnProductFirstClick(s); };
    btnLocationFirst->OnClick = [this](fw::Object* s) { btnLocationFirstClick(s); };
    TimerDrag->OnTimer = [this](fw::Object* s) { OnTimerDrag(s); };
}

// --- Edit commands ---

bool TfrmDatabase::ExecuteEditCommand(uint16_t code) {
    if (mode_ == EditorMode::kReadOnly) {
        return false;
    }
    // The limits of the pair shown must be in order before anything else happens; a delete takes the pair
    // away, limits and all.
    if (code != kEditDelete && !ValidateSpecRange()) {
        return false;
    }
    const int page = ActivePageTag();
    switch (page) {
    case kPageProducts:
    case kPageLocations: {
        const bool products = page == kPageProducts;
        fw::TreeView* tree = products ? trvProduct : trvLocation;
        fw::SpeedButton* up = products ? btnProductUp : btnLocationUp;
        fw::SpeedButton* down = products ? btnProductDown : btnLocationDown;
        // The buttons follow the selection and the tree as they are now, before and after the command.
        const auto updateButtons = [this] {
            UpdateProductButtons();
            UpdateLocationButtons();
        };
        // A name still in its edit is checked before the selection moves for a new entry, as the new entry's
        // own start would check it: a refused or never-given name keeps its edit.
        if ((code == kEditNew || code == kEditNewProduct || code == kEditNewLocation) && !SettleNameEdit()) {
            return false;
        }
        updateButtons();
        switch (code) {
        case kEditNew:
            // New always adds at the top level, whatever is selected.
            tree->SetSelected(nullptr);
            products ? NewProduct() : NewLocation();
            break;
        case kEditNewProduct:
        case kEditNewLocation:
            if (code == (products ? kEditNewProduct : kEditNewLocation)) {
                // The page's own kind of entry is added at the top level, after the selected one: New Product
                // with a process/location selected gives a product after that one's product (not a
                // process/location beside the one selected).
                if (fw::TreeNode* selected = tree->Selected(); selected != nullptr && selected->Level() > 0) {
                    tree->SetSelected(selected->Parent());
                }
                products ? NewProduct() : NewLocation();
            } else {
                products ? NewLocation() : NewProduct();
            }
            break;
        case kEditDelete:
            DeleteSelected();
            break;
        case kEditCopy:
            return CopyFromFocus();
        case kEditMoveUp:
        case kEditMoveDown: {
            fw::SpeedButton* button = code == kEditMoveUp ? up : down;
            if (!button->Enabled()) {
                return false;
            }
            button->Click();
            return button->Enabled();
        }
        default:
            return false;
        }
        updateButtons();
        return true;
    }
    case kPageUsers:
        switch (code) {
        case kEditNew:
        case kEditNewUser:
            NewUser();
            return true;
        case kEditDelete:
            DeleteSelected();
            return true;
        case kEditCopy:
            return CopyFromFocus();
        default:
            return false;
        }
    case kPageCorrectiveActions:
        switch (code) {
        case kEditNew:
        case kEditNewCorrectiveAction:
            NewCorrectiveAction();
            return true;
        case kEditDelete:
            DeleteSelected();
            return true;
        case kEditCopy:
            return CopyFromFocus();
        default:
            return false;
        }
    default:
        return false;
    }
}

bool TfrmDatabase::IsEditCommandEnabled(uint16_t code) const {
    if (mode_ == EditorMode::kReadOnly) {
        return false;
    }
    const int page = ActivePageTag();
    const fw::TreeView* tree = nullptr;
    switch (page) {
    case kPageProducts:
        tree = trvProduct;
        break;
    case kPageLocations:
        tree = trvLocation;
        break;
    case kPageUsers:
        tree = trvUser;
        break;
    case kPageCorrectiveActions:
        tree = trvCorrectiveActions;
        break;
    default:
        return false;
    }
    const bool hasNodes = tree->Count() > 0;
    const bool selected = hasNodes && tree->Selected() != nullptr;
    // Copy takes what has the focus: a text field's selection, or the page's tree when it has nodes.
    if (code == kEditCopy) {
        const CopySource source = CopySourceNow();
        return source == CopySource::kField || (source == CopySource::kTree && hasNodes);
    }
    if (code == kEditDelete) {
        return selected;
    }
    switch (page) {
    case kPageProducts:
    case kPageLocations: {
        const bool products = page == kPageProducts;
        const uint16_t own = products ? kEditNewProduct : kEditNewLocation;
        const uint16_t under = products ? kEditNewLocation : kEditNewProduct;
        if (code == kEditNew || code == own) {
            return true;
        }
        if (code == under) {
            return selected;
        }
        if (code == kEditMoveUp) {
            return (products ? btnProductUp : btnLocationUp)->Enabled();
        }
        if (code == kEditMoveDown) {
            return (products ? btnProductDown : btnLocationDown)->Enabled();
        }
        return false;
    }
    case kPageUsers:
        return code == kEditNew || code == kEditNewUser;
    default:
        return code == kEditNew || code == kEditNewCorrectiveAction;
    }
}

TfrmDatabase::CopySource TfrmDatabase::CopySourceNow() const {
    const fw::WindowHandle focus = fw::GetFocus();
    fw::WinControl* focused = focus != 0 ? fw::FindControl(focus) : nullptr;
    if (focused == nullptr) {
        return CopySource::kNone;
    }
    if (focused == TreeOfPage(ActivePageTag())) {
        return CopySource::kTree;
    }
    // Only a field of this window: the focus may be in another window while the menu asks this one.
    const fw::Control* above = focused;
    while (above != nullptr && above != this) {
        above = above->Parent();
    }
    if (above == nullptr) {
        return CopySource::kNone;
    }
    if (dynamic_cast<fw::CustomEdit*>(focused) != nullptr ||
        dynamic_cast<widgets::TZivBaseEntryField*>(focused) != nullptr) {
        return CopySource::kField;
    }
    return CopySource::kNone;
}

bool TfrmDatabase::CopyFromFocus() {
    switch (CopySourceNow()) {
    case CopySource::kTree:
        CopyTreeToClipboard();
        return true;
    case CopySource::kField: {
        fw::WinControl* focused = fw::FindControl(fw::GetFocus());
        if (auto* edit = dynamic_cast<fw::CustomEdit*>(focused)) {
            // A masked field (PIN code, password) gives nothing away; an empty selection leaves the clipboard.
            const std::string selected = edit->SelText();
            if (edit->PasswordChar() == 0 && !selected.empty() && fw::ClipboardAvailable()) {
                fw::SetClipboardText(selected);
            }
        } else if (auto* field = dynamic_cast<widgets::TZivBaseEntryField*>(focused)) {
            field->CopyToClipboard();
        }
        return true;
    }
    default:
        return false;
    }
}

void TfrmDatabase::CopyTreeToClipboard() {
    const int page = ActivePageTag();
    const fw::TreeView* tree = nullptr;
    bool indented = false;
    switch (page) {
    case kPageProducts:
        tree = trvProduct;
        indented = true;
        break;
    case kPageLocations:
        tree = trvLocation;
        indented = true;
        break;
    case kPageUsers:
        tree = trvUser;
        break;
    case kPageCorrectiveActions:
        tree = trvCorrectiveActions;
        break;
    default:
        return;
    }
    if (tree->Count() == 0 || !fw::ClipboardAvailable()) {
        return;
    }
    // One line a node in outline order, each child behind a tab for each level on the pair pages; lines end
    // in a line feed but the last.
    size_t size = 0;
    for (const fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        size += node->Text().size() + 1 + (indented ? static_cast<size_t>(node->Level()) : 0);
    }
    std::string text;
    text.reserve(size);
    for (const fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (!text.empty() || node != tree->GetFirstNode()) {
            text += '\n';
        }
        if (indented) {
            text.append(static_cast<size_t>(node->Level()), '\t');
        }
        text += node->Text();
    }
    fw::SetClipboardText(text);
}

// --- The trees' keys ---

namespace {

// The outline keys both pair trees share: collapse, expand, expand all, collapse all.
void OutlineKey(fw::TreeView& tree, uint16_t key, fw::ShiftState shift) {
    fw::TreeNode* selected = tree.Selected();
    const bool onlyShift = (shift & (fw::ssShift | fw::ssCtrl | fw::ssAlt)) == fw::ssShift;
    if (key == fw::VK_SUBTRACT || (key == fw::VK_OEM_MINUS && PlainKey(shift))) {
        if (selected != nullptr) {
            (void)selected->Collapse(false);
        }
    } else if (key == fw::VK_ADD || (key == fw::VK_OEM_PLUS && onlyShift)) {
        if (selected != nullptr) {
            selected->Expand(false);
        }
    } else if (key == fw::VK_MULTIPLY || (key == kKey8 && onlyShift)) {
        tree.FullExpand();
    } else if (key == fw::VK_DIVIDE || (key == fw::VK_OEM_2 && PlainKey(shift))) {
        tree.FullCollapse();
    }
}

// The keys of a pair tree: Insert adds a top entry, Delete and Backspace delete, F2 starts the name edit, and
// the outline keys.
void PairTreeKeyUp(TfrmDatabase& form, fw::TreeView& tree, bool products, uint16_t key, fw::ShiftState shift) {
    // A database that may only be viewed takes no edits from the keyboard either.
    const bool editable = form.Mode() != EditorMode::kReadOnly;
    switch (key) {
    case fw::VK_INSERT:
        if (editable) {
            tree.SetSelected(nullptr);
            products ? form.NewProduct() : form.NewLocation();
        }
        break;
    case fw::VK_DELETE:
    case fw::VK_BACK:
        if (editable) {
            form.DeleteSelected();
        }
        break;
    case fw::VK_F2:
        if (editable && tree.Count() > 0 && tree.Selected() != nullptr) {
            form.StartNameEdit(tree.Selected());
        }
        break;
    default:
        OutlineKey(tree, key, shift);
        break;
    }
}

} // namespace

void TfrmDatabase::trvProductKeyUp(fw::Object*, uint16_t& key, fw::ShiftState shift) {
    PairTreeKeyUp(*this, *trvProduct, true, key, shift);
    // The arrows may have moved the selection: the buttons follow it.
    UpdateProductButtons();
}

void TfrmDatabase::trvLocationKeyUp(fw::Object*, uint16_t& key, fw::ShiftState shift) {
    PairTreeKeyUp(*this, *trvLocation, false, key, shift);
    UpdateLocationButtons();
}

void TfrmDatabase::trvUserKeyUp(fw::Object*, uint16_t& key, fw::ShiftState shift) {
    if (mode_ == EditorMode::kReadOnly) {
        return;
    }
    switch (key) {
    case fw::VK_INSERT:
        if ((shift & (fw::ssShift | fw::ssCtrl)) == 0) {
            NewUser();
        }
        break;
    case fw::VK_DELETE:
    case fw::VK_BACK:
        DeleteSelected();
        break;
    case fw::VK_F2:
        if (trvUser->Selected() != nullptr) {
            StartNameEdit(trvUser->Selected());
        }
        break;
    default:
        break;
    }
}

// --- Up and Down ---

namespace {

// Moves the selected node of Tree one place up or down among its siblings; false when there is no place to
// go (nothing selected, or already first or last).
bool MoveSelected(fw::TreeView& tree, bool up) {
    fw::TreeNode* node = tree.Selected();
    if (node == nullptr) {
        return false;
    }
    if (up) {
        fw::TreeNode* previous = node->GetPrevSibling();
        if (previous == nullptr) {
            return false;
        }
        node->MoveTo(previous, fw::TreeAttachMode::naInsert);
    } else {
        // The next sibling goes before the node, which so goes one place down.
        fw::TreeNode* next = node->GetNextSibling();
        if (next == nullptr) {
            return false;
        }
        next->MoveTo(node, fw::TreeAttachMode::naInsert);
    }
    node->MakeVisible();
    return true;
}

} // namespace

// The buttons are brought up to date first: a button is enabled only where the selected node can move, so on
// the first sibling Up changes nothing and the database stays as it was.
void TfrmDatabase::ClickMoveButton(fw::TreeView& tree, const fw::SpeedButton& button, bool up) {
    const auto updateButtons = [this, &tree] {
        &tree == trvProduct ? UpdateProductButtons() : UpdateLocationButtons();
    };
    updateButtons();
    if (button.Enabled() && MoveSelected(tree, up)) {
        SetModified(true);
    }
    updateButtons();
}

void TfrmDatabase::btnProductUpClick(fw::Object*) {
    ClickMoveButton(*trvProduct, *btnProductUp, true);
}

void TfrmDatabase::btnProductDownClick(fw::Object*) {
    ClickMoveButton(*trvProduct, *btnProductDown, false);
}

void TfrmDatabase::btnLocationUpClick(fw::Object*) {
    ClickMoveButton(*trvLocation, *btnLocationUp, true);
}

void TfrmDatabase::btnLocationDownClick(fw::Object*) {
    ClickMoveButton(*trvLocation, *btnLocationDown, false);
}

// --- Manual order and orientation ---

void TfrmDatabase::cbxManualOrderClick(fw::Object* sender) {
    if (updating_) {
        return; // the boxes set in code while a database is shown
    }
    auto* clicked = sender == cbxLocationManualOrder ? cbxLocationManualOrder : cbxProductManualOrder;
    fw::CheckBox* other = clicked == cbxProductManualOrder ? cbxLocationManualOrder : cbxProductManualOrder;
    if (mode_ == EditorMode::kReadOnly) {
        // A database that may only be viewed keeps its order: the box goes back to the flag.
        const bool wasUpdating = updating_;
        updating_ = true;
        clicked->SetChecked(manualOrder_);
        updating_ = wasUpdating;
        return;
    }
    SetModified(true);
    // Both boxes always show the database's one flag, so a box whose state already is the flag's was set by
    // the other box's click: that click does the rest.
    if (clicked->Checked() == manualOrder_) {
        return;
    }
    manualOrder_ = clicked->Checked();
    other->SetChecked(manualOrder_);
    SortTrees();
    UpdateProductButtons();
    UpdateLocationButtons();
}

namespace {

// The orientation a click on an orientation button asks for: the active pair page's (product first on the
// Products page, process/location first on the Processes/Locations page), else the button's own page's.
bool ClickedOrientation(int activePage, bool locationButton) {
    if (activePage == kPageProducts) {
        return false;
    }
    if (activePage == kPageLocations) {
        return true;
    }
    return locationButton;
}

} // namespace

void TfrmDatabase::btnProductFirstClick(fw::Object*) {
    // A database that may only be viewed keeps its orientation: the buttons go back to it.
    const bool locationFirst =
        mode_ == EditorMode::kReadOnly ? locationFirst_ : ClickedOrientation(ActivePageTag(), false);
    btnLocationFirst->SetDown(locationFirst);
    btnProductFirst->SetDown(!locationFirst);
    if (locationFirst == locationFirst_) {
        return;
    }
    locationFirst_ = locationFirst;
    SortTrees();
    UpdateProductButtons();
    UpdateLocationButtons();
    SetModified(true);
}

void TfrmDatabase::btnLocationFirstClick(fw::Object*) {
    // A database that may only be viewed keeps its orientation: the buttons go back to it.
    const bool locationFirst =
        mode_ == EditorMode::kReadOnly ? locationFirst_ : ClickedOrientation(ActivePageTag(), true);
    btnLocationFirst->SetDown(locationFirst);
    btnProductFirst->SetDown(!locationFirst);
    if (locationFirst == locationFirst_) {
        return;
    }
    locationFirst_ = locationFirst;
    SortTrees();
    UpdateProductButtons();
    UpdateLocationButtons();
    SetModified(true);
}

void TfrmDatabase::trvProdOrLocCollapsing(fw::Object*, fw::TreeNode*, bool& allowCollapse) {
    // A pair whose limits are out of order may not be hidden away.
    allowCollapse = ValidateSpecRange();
}

} // namespace kx::app
