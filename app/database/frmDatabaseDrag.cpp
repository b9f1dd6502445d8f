#include "app/database/frmDatabase.h"

#include "framework/CheckBox.h"
#include "framework/Cursors.h"
#include "framework/Timer.h"
#include "framework/TreeView.h"

#include <cstdlib>
#include <string>

// Dragging entries within the product and process/location trees while manual order is on: a press on a
// node, a move of more than kDragThreshold pixels, a release over the place it goes to. While the pointer is
// outside the tree, the tree scrolls one row every kDragScrollInterval milliseconds (TimerDrag).
//
// Where a dragged node may go:
//   - a top node before another top node, or last when released below every row;
//   - a child onto a top node, as its last child;
//   - a child onto another child, before it (under that child's parent).
// A child may not join a parent that already has a child of its name (the pair exists), and a top node never
// goes below another. A child that changes parent changes its pair, so the other tree follows: the pair's
// child there takes the new parent's name, as it does when the parent is renamed.
namespace kx::app {

namespace {

// How far the pointer must move (in either direction) before a press becomes a drag.
constexpr int kDragThreshold = 4;

enum class DropMode { kNone, kInsert, kAddChild, kAddLast };

struct Drop {
    fw::TreeNode* target = nullptr;
    DropMode mode = DropMode::kNone;
};

bool InsideClient(const fw::TreeView& tree, int x, int y) {
    return x >= 0 && y >= 0 && x < tree.ClientWidth() && y < tree.ClientHeight();
}

// The last row of the tree as shown (outside collapsed parents), or null for an empty tree.
fw::TreeNode* LastShownNode(const fw::TreeView& tree) {
    fw::TreeNode* last = tree.GetFirstNode();
    for (fw::TreeNode* next = last; next != nullptr; next = next->GetNextVisible()) {
        last = next;
    }
    return last;
}

// The point lies below every row of the tree.
bool BelowAllRows(fw::TreeView& tree, int y) {
    fw::TreeNode* last = LastShownNode(tree);
    if (last == nullptr) {
        return true;
    }
    const fw::Rect row = tree.NodeRect(last);
    return row.Bottom > row.Top && y >= row.Bottom;
}

bool HasChildNamed(const fw::TreeNode* parent, const std::string& text) {
    for (const fw::TreeNode* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->Text() == text) {
            return true;
        }
    }
    return false;
}

// Where Dragged would go when released at the point (client coordinates), or kNone when it may not.
Drop DropAt(fw::TreeView& tree, fw::TreeNode* dragged, int x, int y) {
    if (dragged == nullptr || !InsideClient(tree, x, y)) {
        return {};
    }
    fw::TreeNode* target = tree.GetNodeAt(x, y);
    const bool topDragged = dragged->Level() == 0;
    if (target == nullptr) {
        // Below every row a top node goes last.
        if (!topDragged || tree.TopCount() == 0 || !BelowAllRows(tree, y)) {
            return {};
        }
        target = tree.TopItem(tree.TopCount() - 1);
        return target == dragged ? Drop{} : Drop{target, DropMode::kAddLast};
    }
    if (target == dragged || target->Level() > dragged->Level()) {
        return {};
    }
    if (topDragged) {
        // Before the next top node it is where it was already.
        if (target == dragged->GetNextSibling()) {
            return {};
        }
        return {target, DropMode::kInsert};
    }
    fw::TreeNode* newParent = target->Level() == 0 ? target : target->Parent();
    if (newParent != dragged->Parent() && HasChildNamed(newParent, dragged->Text())) {
        return {}; // that pair exists already
    }
    return {target, target->Level() == 0 ? DropMode::kAddChild : DropMode::kInsert};
}

// The node still belongs to the tree (an edit during the drag may have deleted it); compares addresses only.
bool InTree(const fw::TreeView& tree, const fw::TreeNode* node) {
    for (const fw::TreeNode* n = tree.GetFirstNode(); n != nullptr; n = n->GetNext()) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

// The child of Other that carries Entry: under the top node TopName first (where the pair sits), then
// anywhere.
fw::TreeNode* PartnerOf(const fw::TreeView& other, const std::string& topName, const void* entry) {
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

} // namespace

void TfrmDatabase::trvMouseDown(fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    fw::TreeView* tree = sender == trvProduct ? trvProduct : sender == trvLocation ? trvLocation : nullptr;
    if (tree == nullptr) {
        return;
    }
    EndDrag(); // a drag that never saw its release
    const fw::CheckBox* manual = tree == trvProduct ? cbxProductManualOrder : cbxLocationManualOrder;
    const bool newEntryInEdit = editNode_ != nullptr && nameBeforeEdit_.empty();
    if (button != fw::MouseButton::mbLeft || (shift & (fw::ssShift | fw::ssCtrl | fw::ssAlt)) != 0 || newEntryInEdit ||
        !manual->Checked() || mode_ == EditorMode::kReadOnly) {
        return;
    }
    fw::TreeNode* node = tree->GetNodeAt(x, y);
    if (node == nullptr) {
        return;
    }
    dragTree_ = tree;
    dragNode_ = node;
    dragStarted_ = true;
    dragStartX_ = x;
    dragStartY_ = y;
    dragMoved_ = false;
    dragSavedCursor_ = tree->GetCursor();
    // The moves and the release outside the tree still come here.
    tree->SetMouseCapture(true);
}

void TfrmDatabase::trvMouseMove(fw::Object* sender, fw::ShiftState shift, int x, int y) {
    if (dragTree_ == nullptr || sender != dragTree_) {
        return;
    }
    if ((shift & fw::ssLeft) == 0 || !InTree(*dragTree_, dragNode_)) {
        EndDrag(); // the button went up somewhere this tree did not hear of, or the node is gone
        return;
    }
    if (!dragMoved_) {
        if (std::abs(x - dragStartX_) <= kDragThreshold && std::abs(y - dragStartY_) <= kDragThreshold) {
            return;
        }
        dragMoved_ = true;
    }
    fw::Cursor cursor = fw::crNoDrop;
    if (!InsideClient(*dragTree_, x, y)) {
        dragTree_->SetDropTarget(nullptr);
        OnDragScroll(y);
        TimerDrag->SetEnabled(true);
    } else {
        TimerDrag->SetEnabled(false);
        fw::TreeNode* under = dragTree_->GetNodeAt(x, y);
        const Drop drop = DropAt(*dragTree_, dragNode_, x, y);
        dragTree_->SetDropTarget(under != nullptr ? under : drop.target);
        if (drop.mode != DropMode::kNone) {
            cursor = dragSavedCursor_;
        }
    }
    dragTree_->SetCursor(cursor);
    fw::SetCursorInUse(cursor);
}

void TfrmDatabase::trvMouseUp(fw::Object* sender, fw::MouseButton, fw::ShiftState, int x, int y) {
    fw::TreeView* tree = sender == trvProduct ? trvProduct : sender == trvLocation ? trvLocation : nullptr;
    if (tree == nullptr) {
        return;
    }
    if (dragTree_ == tree && dragMoved_ && InTree(*tree, dragNode_)) {
        const Drop drop = DropAt(*tree, dragNode_, x, y);
        fw::TreeNode* node = dragNode_;
        if (drop.mode != DropMode::kNone) {
            fw::TreeNode* oldParent = node->Parent();
            const int oldIndex = node->Index();
            const bool expanded = node->Expanded();
            switch (drop.mode) {
            case DropMode::kInsert:
                node->MoveTo(drop.target, fw::TreeAttachMode::naInsert);
                break;
            case DropMode::kAddChild:
                node->MoveTo(drop.target, fw::TreeAttachMode::naAddChild);
                break;
            default:
                node->MoveTo(drop.target, fw::TreeAttachMode::naAdd);
                break;
            }
            if (node->Level() == 0) {
                node->SetExpanded(expanded);
            }
            fw::TreeNode* newParent = node->Parent();
            if (newParent != oldParent) {
                // The pair now belongs to the new parent: its child in the other tree takes that name.
                const bool products = tree == trvProduct;
                fw::TreeView& other = products ? *trvLocation : *trvProduct;
                auto* entry = static_cast<DatabaseEntry*>(node->Data());
                if (entry != nullptr) {
                    (products ? entry->productName : entry->locationName) = newParent->Text();
                    if (fw::TreeNode* partner = PartnerOf(other, node->Text(), entry)) {
                        partner->SetText(newParent->Text());
                    }
                }
                products ? ShowProductDetails() : ShowLocationDetails();
            }
            if (newParent != oldParent || node->Index() != oldIndex) {
                SetModified(true);
            }
        }
    }
    EndDrag();
    // The selection may have moved with the click: the buttons follow it.
    tree == trvProduct ? UpdateProductButtons() : UpdateLocationButtons();
}

void TfrmDatabase::OnTimerDrag(fw::Object*) {
    if (dragTree_ == nullptr || !InTree(*dragTree_, dragNode_)) {
        EndDrag();
        return;
    }
    OnDragScroll(dragTree_->ScreenToClient(fw::GetCursorPos()).Y);
}

void TfrmDatabase::OnDragScroll(int y) {
    fw::TreeView* tree = dragTree_;
    if (tree == nullptr) {
        return;
    }
    fw::TreeNode* top = tree->TopVisibleItem();
    if (top == nullptr) {
        return;
    }
    if (y < 0) {
        if (fw::TreeNode* previous = top->GetPrevVisible()) {
            tree->SetTopVisibleItem(previous);
        }
    } else if (y >= tree->ClientHeight()) {
        // One row further while the last row is not yet in sight.
        fw::TreeNode* last = LastShownNode(*tree);
        fw::TreeNode* next = top->GetNextVisible();
        if (last != nullptr && next != nullptr && tree->NodeRect(last).Bottom > tree->ClientHeight()) {
            tree->SetTopVisibleItem(next);
        }
    } else if (fw::TreeNode* node = tree->GetNodeAt(dragStartX_, y)) {
        // Resting over a closed node opens it, so that its children can be reached.
        if (node->HasChildren() && !node->Expanded()) {
            node->Expand(false);
        }
    }
}

void TfrmDatabase::EndDrag() {
    TimerDrag->SetEnabled(false);
    if (dragTree_ != nullptr) {
        fw::TreeView* tree = dragTree_;
        dragTree_ = nullptr;
        tree->SetDropTarget(nullptr);
        if (dragMoved_) {
            tree->SetCursor(dragSavedCursor_);
            fw::SetCursorInUse(dragSavedCursor_);
        }
        tree->SetMouseCapture(false);
    }
    dragNode_ = nullptr;
    dragStarted_ = false;
    dragStartX_ = 0;
    dragStartY_ = 0;
    dragMoved_ = false;
}

} // namespace kx::app
