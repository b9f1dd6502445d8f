/*
 * Holds a tree of owned nodes and mirrors it in a Qt tree widget that serves purely as a display.
 * A change to the nodes patches the rows at once while Impl::Live holds; otherwise it marks the
 * display dirty, and Rebuild makes the rows afresh when the update lock ends or a position is
 * asked for. Mouse input over the rows is relayed to the control's window and reaches UserPress
 * and UserRelease through WndProc, while keys reach UserKey through DefaultHandler. Rows and nodes
 * refer to each other by raw address, so a node's references must be dropped before it is freed.
 */
#include "framework/TreeView.h"

#include "framework/Persistent.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace kx::fw {

namespace {

// Letter case folded in the program's 8-bit code page: ASCII letters, the accented Latin letters and the
// few letter pairs placed elsewhere (S and Z with caron, the OE ligature, Y with diaeresis).
unsigned char FoldCase(unsigned char c) {
    // The capitals lie 0x20 below their small letters (0xC9 gives 0xE9). The multiplication sign
    // 0xD7 sits among them but has no small form.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<unsigned char>(c + 0x20);
    }
    switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

// Case-blind order of two node texts.
bool TextLess(const std::string& a, const std::string& b) {
    // This is a strict order on folded bytes, as the sort and the binary search in Attach require.
    // Accented letters come after z, and a text that begins another one comes first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return FoldCase(static_cast<unsigned char>(x)) < FoldCase(static_cast<unsigned char>(y));
    });
}

// Sorts one level and leaves the children to the caller. Only the owning pointers move, so node
// addresses held elsewhere stay valid; the stable sort keeps equal texts in their former order.
void SortLevel(std::vector<std::unique_ptr<TreeNode>>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const std::unique_ptr<TreeNode>& a, const std::unique_ptr<TreeNode>& b) {
                         return TextLess(a->Text(), b->Text());
                     });
}

// How far the pointer may move with the button held before the press counts as a drag.
constexpr int kDragStartDistance = 4;

// A node contains itself. A null on either side gives false, because the walk ends before null is
// compared; MoveTo and DeleteNode rely on this for a missing destination or selection.
bool Contains(const TreeNode* ancestor, const TreeNode* node) {
    for (; node != nullptr; node = node->Parent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// The display of the nodes. It never takes the focus (the control's window keeps it, so keys reach the
// control's messages), edits nothing and selects nothing by itself: the pointer's input over the rows goes
// to the control's window, which hears it as it hears input on its own area.
class TreeWidget : public QTreeWidget {
public:
    explicit TreeWidget(QWidget* peer) : QTreeWidget(peer) {
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHeaderHidden(true);
        setColumnCount(1);
        setRootIsDecorated(true);
        setUniformRowHeights(true);
        setSortingEnabled(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Scrolling by whole rows keeps a row aligned with the top edge, which is where TopRow and
        // Rebuild look for the first one.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        // Opening a row must go through TreeNode::Expand or Collapse, so that the handlers can
        // refuse and the node's flag agrees with the row.
        setExpandsOnDoubleClick(false);
        setAnimated(false);
        header()->setStretchLastSection(true);
        verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
        horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
        // With tracking on, moves without a held button arrive too and are relayed to the control
        // like the others.
        viewport()->setMouseTracking(true);
        viewport()->installEventFilter(this);
        // The selected row looks the same with and without the focus; whether it shows is the control's.
        QPalette colors = palette();
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
            colors.setColor(QPalette::Inactive, role, colors.color(QPalette::Active, role));
        }
        setPalette(colors);
    }

protected:
    // Returning true keeps the event from the tree widget, so Qt neither selects nor toggles a row
    // on a click. The control decides that and sets the rows afterwards.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != viewport()) {
            return QTreeWidget::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QWidget* peer = parentWidget();
            if (peer == nullptr) {
                return true;
            }
            // The control expects positions relative to its own window, so the point is mapped
            // from the viewport; the global position needs no change.
            const QPointF local = viewport()->mapTo(peer, mouse->position());
            QMouseEvent relayed(mouse->type(), local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                                mouse->modifiers());
            // The control may go while it handles the input: nothing here is touched afterwards.
            QApplication::sendEvent(peer, &relayed);
            return true;
        }
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
        case QEvent::ContextMenu:
            return true;
        // What is not listed above, such as painting and the wheel, stays with Qt, so wheel
        // scrolling needs no help from the control.
        default:
            return QTreeWidget::eventFilter(watched, event);
        }
    }
};

} // namespace

// Links nodes to rows in both directions: the items map leads from node to row, and each row's
// user data leads back. Neither side owns the other. While the display is not dirty, every node of
// the tree has one row in the map, and the remembered node pointers below are cleared by Forget
// when their node goes.
struct TreeView::Impl {
    explicit Impl(TreeView& owner) : owner(owner) {
        editTimer.setSingleShot(true);
        // The timer is a member and ends with this object, so the captured pointer cannot outlive
        // it.
        QObject::connect(&editTimer, &QTimer::timeout, [this] { SlowClickElapsed(); });
    }

    TreeView& owner;
    // Becomes null by itself when Qt deletes the widget along with its parent window.
    QPointer<TreeWidget> widget;
    // The display's row of each node (valid while the display is current).
    std::unordered_map<const TreeNode*, QTreeWidgetItem*> items;
    // The display must be built afresh (it has none yet, or changes came during an update lock).
    bool dirty = true;
    // A node to scroll into view once the display is current.
    TreeNode* pendingVisible = nullptr;
    // The press of the left button: on which node, and whether that node was selected and focused before.
    TreeNode* pressed = nullptr;
    // Also reset by a drag, so it really says whether the release may start an edit.
    bool pressedOnSelected = false;
    Point pressedAt{0, 0};
    // A second, slow click on the selected node starts an edit unless a double click follows in time.
    TreeNode* editNode = nullptr;
    QTimer editTimer;

    // The display follows each change as it comes.
    bool Live() const { return widget && !dirty && owner.updateCount_ == 0; }

    // Returns the stored address unchecked. While the display is dirty the node may already be
    // freed, so the result may then be compared but not followed.
    TreeNode* NodeOf(const QTreeWidgetItem* item) const {
        return item != nullptr ? reinterpret_cast<TreeNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
    }

    // A null node is never a key of the map and gives null; Insert uses that to tell a top-level
    // node from a child.
    QTreeWidgetItem* ItemOf(const TreeNode* node) const {
        const auto it = items.find(node);
        return it != items.end() ? it->second : nullptr;
    }

    // Builds the row with its whole subtree while it is still outside the widget. Expansion is not
    // set here, because Qt ignores it for a row that belongs to no tree; ApplyExpanded must follow
    // once the row is in place.
    QTreeWidgetItem* MakeItem(TreeNode* node) {
        auto* item = new QTreeWidgetItem(QStringList{qt::ToQString(node->Text())});
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        items[node] = item;
        QList<QTreeWidgetItem*> children;
        children.reserve(node->Count());
        for (int i = 0; i < node->Count(); ++i) {
            children << MakeItem(node->Item(i));
        }
        item->addChildren(children);
        return item;
    }

    // Walks below collapsed nodes as well, so inner branches reappear as they were when an outer
    // one is opened. A childless node is passed over and keeps its flag for Insert to apply with
    // the first child.
    void ApplyExpanded(TreeNode* node) {
        if (!node->HasChildren()) {
            return;
        }
        if (QTreeWidgetItem* item = ItemOf(node)) {
            item->setExpanded(node->Expanded());
        }
        for (int i = 0; i < node->Count(); ++i) {
            ApplyExpanded(node->Item(i));
        }
    }

    // Needs a widget. The old rows and the map are dropped together, then all rows are built,
    // inserted in one call and opened according to the nodes. The old scroll position is restored
    // before ShowPending, so a node waiting to be shown has the last word on scrolling.
    void Rebuild() {
        TreeWidget& view = *widget;
        // The first row shown stays first (compared by address only: its node may be gone).
        const TreeNode* top = NodeOf(view.itemAt(0, 0));
        view.setUpdatesEnabled(false);
        view.clear();
        items.clear();
        QList<QTreeWidgetItem*> tops;
        tops.reserve(owner.TopCount());
        for (const auto& node : owner.top_) {
            tops << MakeItem(node.get());
        }
        view.addTopLevelItems(tops);
        for (const auto& node : owner.top_) {
            ApplyExpanded(node.get());
        }
        // Cleared before ApplyState and ShowPending, since both do nothing while the display is
        // dirty.
        dirty = false;
        if (QTreeWidgetItem* item = ItemOf(top)) {
            view.scrollToItem(item, QAbstractItemView::PositionAtTop);
        }
        ApplyState();
        ShowPending();
        // Inside an update lock (positions asked meanwhile) the display stays still until its end.
        view.setUpdatesEnabled(owner.updateCount_ == 0);
    }

    // Brings the display up to date now (also inside an update lock: for positions asked meanwhile).
    void Flush() {
        // Without a widget the display stays dirty, and CreateWnd builds it later.
        if (widget && dirty) {
            Rebuild();
        }
    }

    // The node's row (with its children) goes into the display at the node's place.
    void Insert(TreeNode* node, QTreeWidgetItem* item) {
        // The node must already stand among its siblings, because its Index gives the row's place.
        // A null item asks for new rows; a given one comes from Take and is used again with its
        // subtree.
        if (!Live()) {
            dirty = true;
            return;
        }
        if (item == nullptr) {
            item = MakeItem(node);
        }
        const int place = node->Index();
        if (QTreeWidgetItem* parent = ItemOf(node->Parent())) {
            parent->insertChild(place, item);
        } else {
            widget->insertTopLevelItem(place, item);
        }
        // Qt does not keep the open state of a row that was taken out, so new and moved rows alike
        // get it from the nodes again.
        ApplyExpanded(node);
        // A parent marked expanded before it had children opens with its first child.
        if (QTreeWidgetItem* parent = ItemOf(node->Parent())) {
            parent->setExpanded(node->Parent()->Expanded());
        }
    }

    // Takes the node's row out of the display (kept for Insert).
    QTreeWidgetItem* Take(TreeNode* node) {
        // The rows of the subtree stay attached to the returned row and their map entries stay
        // valid. The caller holds the row until it hands it to Insert.
        if (!Live()) {
            dirty = true;
            return nullptr;
        }
        QTreeWidgetItem* item = ItemOf(node);
        if (item == nullptr) {
            return nullptr;
        }
        if (QTreeWidgetItem* parent = item->parent()) {
            parent->takeChild(parent->indexOfChild(item));
        } else {
            widget->takeTopLevelItem(widget->indexOfTopLevelItem(item));
        }
        return item;
    }

    // The rows of a node and its children are about to go.
    void ForgetRows(const TreeNode* node) {
        // Reads the children of the node, so it has to run before NodeDeleting starts removing
        // them.
        items.erase(node);
        for (int i = 0; i < node->Count(); ++i) {
            ForgetRows(node->Item(i));
        }
    }

    // Called by NodeDeleting for each dying node, also while the display is dirty: the remembered
    // pointers must not outlast the node, whatever the state of the rows.
    void Forget(const TreeNode* node) {
        items.erase(node);
        if (pendingVisible == node) {
            pendingVisible = nullptr;
        }
        if (pressed == node) {
            pressed = nullptr;
        }
        if (editNode == node) {
            editNode = nullptr;
            editTimer.stop();
        }
    }

    // The highlighted row: the drop target while there is one, else the selected node unless the selection
    // hides without the focus.
    void ApplyState() {
        if (!Live()) {
            return;
        }
        TreeNode* shown = owner.dropTarget_;
        if (shown == nullptr && (!owner.hideSelection_ || owner.Focused())) {
            shown = owner.selected_;
        }
        QTreeWidgetItem* item = ItemOf(shown);
        const QList<QTreeWidgetItem*> marked = widget->selectedItems();
        // When the right row is already marked, nothing is touched, which saves a needless
        // repaint.
        if (marked.size() == 1 && marked.front() == item) {
            return;
        }
        widget->clearSelection();
        if (item != nullptr) {
            item->setSelected(true);
        }
    }

    // While the display is not live the request is kept, and Rebuild or EndUpdate comes back to
    // it. A later request replaces an earlier one.
    void ShowPending() {
        if (pendingVisible != nullptr && Live()) {
            if (QTreeWidgetItem* item = ItemOf(pendingVisible)) {
                widget->scrollToItem(item, QAbstractItemView::EnsureVisible);
            }
            pendingVisible = nullptr;
        }
    }

    // Gives null while dirty, because the old rows may name nodes that are gone.
    TreeNode* TopRow() const {
        if (!widget || dirty) {
            return nullptr;
        }
        return NodeOf(widget->itemAt(0, 0));
    }

    void SlowClickElapsed() {
        // Emptied before OnEditing can run. The selection may have moved during the wait, and in
        // that case the click no longer counts.
        TreeNode* node = std::exchange(editNode, nullptr);
        if (node != nullptr && node == owner.selected_ && !owner.readOnly_) {
            (void)owner.StartEditing(node);
        }
    }
};

// --- TreeNode ---

void TreeNode::SetText(const std::string& text) {
    // An unsorted view just changes the row's text. A sorted view takes the node out, reattaches
    // it under the same parent and reuses its row, so the subtree is not built again.
    text_ = text;
    TreeView& view = *owner_;
    if (view.Sorted()) {
        // The node goes to its place among its siblings under the new text.
        QTreeWidgetItem* item = view.impl_->Take(this);
        // The local pointer keeps this node alive between Detach and Attach.
        std::unique_ptr<TreeNode> self = view.Detach(this);
        // The place 0 has no effect here, because Attach finds the place by text in a sorted view.
        view.Attach(std::move(self), parent_, 0);
        if (item != nullptr) {
            item->setText(0, qt::ToQString(text_));
            view.impl_->Insert(this, item);
            view.impl_->ApplyState();
        }
        return;
    }
    if (view.impl_->Live()) {
        if (QTreeWidgetItem* item = view.impl_->ItemOf(this)) {
            item->setText(0, qt::ToQString(text_));
        }
    } else {
        view.Changed();
    }
}

int TreeNode::Level() const {
    int level = 0;
    for (const TreeNode* p = parent_; p != nullptr; p = p->parent_) {
        ++level;
    }
    return level;
}

TreeNode* TreeNode::Item(int index) const {
    return index >= 0 && index < Count() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

// Searches the siblings one by one, so the cost grows with their number. -1 comes back only while
// the node is detached.
int TreeNode::Index() const {
    const auto& siblings = owner_->SiblingsOf(parent_);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TreeNode* TreeNode::GetFirstChild() const {
    return children_.empty() ? nullptr : children_.front().get();
}

TreeNode* TreeNode::GetLastChild() const {
    return children_.empty() ? nullptr : children_.back().get();
}

TreeNode* TreeNode::GetNextSibling() const {
    const auto& siblings = owner_->SiblingsOf(parent_);
    const int index = Index();
    return index + 1 < static_cast<int>(siblings.size()) ? siblings[static_cast<size_t>(index + 1)].get() : nullptr;
}

TreeNode* TreeNode::GetPrevSibling() const {
    const auto& siblings = owner_->SiblingsOf(parent_);
    const int index = Index();
    return index > 0 ? siblings[static_cast<size_t>(index - 1)].get() : nullptr;
}

// Steps in depth-first order regardless of expansion. With A holding B and C, followed by D, the
// order is A, B, C, D: C has no next sibling, so the search climbs to A and finds D.
TreeNode* TreeNode::GetNext() const {
    if (!children_.empty()) {
        return children_.front().get();
    }
    for (const TreeNode* node = this; node != nullptr; node = node->parent_) {
        if (TreeNode* next = node->GetNextSibling()) {
            return next;
        }
    }
    return nullptr;
}

TreeNode* TreeNode::GetNextVisible() const {
    return owner_->NextShown(this);
}

TreeNode* TreeNode::GetPrevVisible() const {
    return owner_->PrevShown(this);
}

// Counts along GetNext from the first node. Each step to a sibling searches the sibling list
// again, so calling this for many nodes of a large tree is costly.
int TreeNode::AbsoluteIndex() const {
    int index = 0;
    for (TreeNode* node = owner_->GetFirstNode(); node != nullptr; node = node->GetNext(), ++index) {
        if (node == this) {
            return index;
        }
    }
    return -1;
}

void TreeNode::SetExpanded(bool expanded) {
    if (expanded) {
        Expand(false);
    } else {
        (void)Collapse(false);
    }
}

// With recurse, the lock puts off the rows until the whole branch is done. Nested calls lock
// again, and the outermost EndUpdate brings the display up to date once.
void TreeNode::Expand(bool recurse) {
    TreeView& view = *owner_;
    if (recurse) {
        view.BeginUpdate();
    }
    bool allow = true;
    if (!expanded_ && view.OnExpanding) {
        view.OnExpanding(&view, this, allow);
    }
    // The flag is tested again because the handler may have expanded the node itself.
    if (allow && !expanded_) {
        expanded_ = true;
        if (view.impl_->Live()) {
            view.impl_->ApplyExpanded(this);
        } else {
            view.StateChanged();
        }
    }
    if (recurse) {
        // Reached even if the handler refused this node: its children are still expanded, out of
        // sight. Children added by the handler are included.
        for (auto& child : children_) {
            child->Expand(true);
        }
        view.EndUpdate();
    }
}

// A refusal returns before anything has changed and before the lock is taken, so BeginUpdate and
// EndUpdate stay paired.
bool TreeNode::Collapse(bool recurse) {
    TreeView& view = *owner_;
    bool allow = true;
    if (expanded_ && view.OnCollapsing) {
        view.OnCollapsing(&view, this, allow);
    }
    if (!allow) {
        return false;
    }
    if (recurse) {
        view.BeginUpdate();
    }
    // Remembered because the flag is cleared next, and the selection moves only if this call
    // really closed the node.
    const bool wasExpanded = expanded_;
    expanded_ = false;
    if (wasExpanded) {
        if (view.impl_->Live()) {
            if (QTreeWidgetItem* item = view.impl_->ItemOf(this)) {
                item->setExpanded(false);
            }
        } else {
            view.StateChanged();
        }
    }
    if (recurse) {
        for (auto& child : children_) {
            (void)child->Collapse(true);
        }
    }
    // A selection hidden by the collapse moves to the collapsed node.
    if (wasExpanded && view.selected_ != nullptr && view.selected_ != this && Contains(this, view.selected_)) {
        (void)view.SetSelected(this, true);
    }
    if (recurse) {
        view.EndUpdate();
    }
    return true;
}

bool TreeNode::Selected() const {
    return owner_->selected_ == this;
}

bool TreeNode::DropTarget() const {
    return owner_->dropTarget_ == this;
}

void TreeNode::MoveTo(TreeNode* destination, TreeAttachMode mode) {
    // A null destination passes this test and stands for the top level.
    if (destination == this || Contains(this, destination)) {
        return; // never under itself
    }
    TreeView& view = *owner_;
    QTreeWidgetItem* item = view.impl_->Take(this);
    // Detached before the new place is worked out, so the index no longer counts this node. Moving
    // A before C in A, B, C finds C at 1 and gives B, A, C.
    std::unique_ptr<TreeNode> self = view.Detach(this);

    TreeNode* newParent = nullptr;
    size_t place = 0;
    // The two child modes use the destination as parent, the others its parent. The place is the
    // end, the front or the destination's own index; a sorted view ignores it and goes by text.
    switch (mode) {
    case TreeAttachMode::naAddChild:
    case TreeAttachMode::naAddChildFirst:
        newParent = destination;
        place = mode == TreeAttachMode::naAddChild ? view.SiblingsOf(newParent).size() : 0;
        break;
    case TreeAttachMode::naAdd:
    case TreeAttachMode::naAddFirst:
        newParent = destination != nullptr ? destination->parent_ : nullptr;
        place = mode == TreeAttachMode::naAdd ? view.SiblingsOf(newParent).size() : 0;
        break;
    case TreeAttachMode::naInsert:
        newParent = destination != nullptr ? destination->parent_ : nullptr;
        place = destination != nullptr ? static_cast<size_t>(destination->Index()) : view.SiblingsOf(newParent).size();
        break;
    }
    view.Attach(std::move(self), newParent, place);
    view.impl_->Insert(this, item);
    // Qt drops the mark of a row that is taken out, while selected_ still names the node, so the
    // mark is set again.
    view.impl_->ApplyState();
}

void TreeNode::Delete() {
    owner_->Delete(this);
}

// Opens the ancestors directly, without asking OnExpanding, so a handler cannot keep the node
// hidden. The scrolling waits in pendingVisible if the display is not live.
void TreeNode::MakeVisible() {
    TreeView& view = *owner_;
    for (TreeNode* p = parent_; p != nullptr; p = p->parent_) {
        if (!p->expanded_) {
            p->expanded_ = true;
            if (view.impl_->Live()) {
                if (QTreeWidgetItem* item = view.impl_->ItemOf(p)) {
                    item->setExpanded(true);
                }
            } else {
                view.StateChanged();
            }
        }
    }
    view.impl_->pendingVisible = this;
    view.impl_->ShowPending();
}

bool TreeNode::EditText() {
    return owner_->StartEditing(this);
}

// --- TreeView ---

TreeView::TreeView(Component* owner) : WinControl(owner), impl_(std::make_unique<Impl>(*this)) {
    SetBounds(Left(), Top(), 121, 97);
    SetTabStop(true);
}

TreeView::~TreeView() {
    // The view's own end tells no one: the owner frees the nodes' data itself before.
    OnChanging = nullptr;
    OnChange = nullptr;
    OnDeletion = nullptr;
    OnEditing = nullptr;
    OnCollapsing = nullptr;
    OnExpanding = nullptr;
    // Done here, while impl_ and the nodes still exist, because DestroyWnd uses them and a base
    // destructor would no longer reach this class's override.
    DestroyHandle();
    selected_ = nullptr;
    dropTarget_ = nullptr;
    // Frees whole subtrees through the owning pointers, without NodeDeleting.
    top_.clear();
}

// The one place that knows that a null parent means the top level; the code that moves, adds and
// finds nodes goes through it.
std::vector<std::unique_ptr<TreeNode>>& TreeView::SiblingsOf(TreeNode* parent) {
    return parent != nullptr ? parent->children_ : top_;
}

const std::vector<std::unique_ptr<TreeNode>>& TreeView::SiblingsOf(const TreeNode* parent) const {
    return parent != nullptr ? parent->children_ : top_;
}

// Changes the node structure only, so the caller must follow with Impl::Insert for the row. The
// binary search of a sorted view relies on the siblings being in order already.
void TreeView::Attach(std::unique_ptr<TreeNode> node, TreeNode* parent, size_t place) {
    auto& siblings = SiblingsOf(parent);
    node->parent_ = parent;
    if (Sorted()) {
        // After the siblings of equal text: equal texts keep the order they came in.
        const auto at = std::upper_bound(siblings.begin(), siblings.end(), node->text_,
                                         [](const std::string& text, const std::unique_ptr<TreeNode>& other) {
                                             return TextLess(text, other->text_);
                                         });
        siblings.insert(at, std::move(node));
        return;
    }
    // A place beyond the end is cut to the end.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(place, siblings.size())), std::move(node));
}

// The node must be among the siblings of its parent, as the search result is used unchecked. The
// node's parent_ is left as it was, and SetText relies on that to put it back.
std::unique_ptr<TreeNode> TreeView::Detach(TreeNode* node) {
    auto& siblings = SiblingsOf(node->parent_);
    const auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
    std::unique_ptr<TreeNode> held = std::move(*it);
    siblings.erase(it);
    return held;
}

int TreeView::Count() const {
    int count = 0;
    for (TreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) {
        ++count;
    }
    return count;
}

// Counts in the same depth-first order as AbsoluteIndex. A negative or too large index walks the
// whole tree and gives null.
TreeNode* TreeView::Item(int absoluteIndex) const {
    int index = 0;
    for (TreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext(), ++index) {
        if (index == absoluteIndex) {
            return node;
        }
    }
    return nullptr;
}

int TreeView::TopCount() const {
    return static_cast<int>(top_.size());
}

TreeNode* TreeView::TopItem(int index) const {
    return index >= 0 && index < TopCount() ? top_[static_cast<size_t>(index)].get() : nullptr;
}

TreeNode* TreeView::GetFirstNode() const {
    return top_.empty() ? nullptr : top_.front().get();
}

// The new node goes to the end of the sibling's level, not directly behind the sibling. Without a
// sibling it goes to the end of the top level.
TreeNode* TreeView::Add(TreeNode* sibling, const std::string& text, void* data) {
    return AddChild(sibling != nullptr ? sibling->parent_ : nullptr, text, data);
}

TreeNode* TreeView::AddChild(TreeNode* parent, const std::string& text, void* data) {
    std::unique_ptr<TreeNode> node(new TreeNode(this));
    node->text_ = text;
    node->data_ = data;
    // The plain pointer is taken before ownership moves into the tree; it is what the caller gets.
    TreeNode* added = node.get();
    Attach(std::move(node), parent, SiblingsOf(parent).size());
    impl_->Insert(added, nullptr);
    return added;
}

// Puts the new node directly before the sibling, or at the end of the top level when there is
// none. A sorted view places it by text instead.
TreeNode* TreeView::Insert(TreeNode* sibling, const std::string& text, void* data) {
    std::unique_ptr<TreeNode> node(new TreeNode(this));
    node->text_ = text;
    node->data_ = data;
    TreeNode* added = node.get();
    TreeNode* parent = sibling != nullptr ? sibling->parent_ : nullptr;
    Attach(std::move(node), parent,
           sibling != nullptr ? static_cast<size_t>(sibling->Index()) : SiblingsOf(parent).size());
    impl_->Insert(added, nullptr);
    return added;
}

// For A with children B and C, and D under C, the order is D, C, B, A. Each child is freed after
// its own call has returned; the node passed in is still attached afterwards and left for the
// caller to detach.
void TreeView::NodeDeleting(TreeNode* node) {
    // Children first, the last one first; each is told while it is still in place with its data.
    while (node->HasChildren()) {
        TreeNode* child = node->children_.back().get();
        NodeDeleting(child);
        node->children_.pop_back();
    }
    // References are dropped before the handler is called, so it does not find the dying node as
    // selection or drop target.
    if (selected_ == node) {
        selected_ = nullptr;
    }
    if (dropTarget_ == node) {
        dropTarget_ = nullptr;
    }
    impl_->Forget(node);
    if (OnDeletion) {
        OnDeletion(this, node);
    }
}

// Removes the node and moves the selection without telling OnChange; Delete and Clear do that in
// their own way. Returns the new selection, or null if the selection was not in the deleted branch
// or nothing is left to select.
TreeNode* TreeView::DeleteNode(TreeNode* node) {
    TreeNode* successor = nullptr;
    // Looked up while everything is in place, since NodeDeleting clears selected_. A selection
    // deep inside the branch counts too.
    const bool heldSelection = Contains(node, selected_);
    if (heldSelection) {
        // As the user sees it: the next sibling, else the parent, else the previous sibling.
        successor = node->GetNextSibling();
        if (successor == nullptr) {
            successor = node->parent_ != nullptr ? node->parent_ : node->GetPrevSibling();
        }
    }
    if (impl_->Live()) {
        QTreeWidgetItem* item = impl_->ItemOf(node);
        // The rows go before the nodes and before any OnDeletion handler runs. Deleting the row
        // removes its child rows with it, so their map entries must be gone as well.
        impl_->ForgetRows(node);
        delete item;
    } else {
        impl_->dirty = true;
    }
    // Read now, because the node is freed by the time the parent is looked at.
    TreeNode* parent = node->parent_;
    NodeDeleting(node);
    (void)Detach(node);
    if (parent != nullptr && !parent->HasChildren()) {
        // A parent left without children shows no expand button, and its next child comes collapsed.
        parent->expanded_ = false;
    }
    if (heldSelection) {
        selected_ = successor;
    }
    impl_->ApplyState();
    return successor;
}

void TreeView::Delete(TreeNode* node) {
    if (node == nullptr) {
        return;
    }
    // Noted beforehand, as DeleteNode has already moved the selection when it returns. OnChange
    // then runs with the node gone and gets the successor; OnChanging is not asked.
    const bool heldSelection = Contains(node, selected_);
    TreeNode* successor = DeleteNode(node);
    if (heldSelection && OnChange) {
        OnChange(this, successor);
    }
}

void TreeView::Clear() {
    const bool hadSelection = selected_ != nullptr;
    BeginUpdate();
    // Cleared first so that DeleteNode chooses no successors. Otherwise the selection would wander
    // from node to node; this way OnChange hears of it once, after the lock has ended.
    selected_ = nullptr;
    while (!top_.empty()) {
        (void)DeleteNode(top_.back().get());
    }
    EndUpdate();
    if (hadSelection && OnChange) {
        OnChange(this, nullptr);
    }
}

// Looks at the top level alone and, unlike sorting, respects letter case. The first of several
// equal texts wins.
TreeNode* TreeView::FindTopNode(const std::string& text) const {
    for (const auto& node : top_) {
        if (node->text_ == text) {
            return node.get();
        }
    }
    return nullptr;
}

// Locks nest, and the first one freezes the display. Changes made meanwhile only mark it dirty.
void TreeView::BeginUpdate() {
    if (updateCount_++ == 0 && impl_->widget) {
        impl_->widget->setUpdatesEnabled(false);
    }
}

void TreeView::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the count cannot fall below zero.
    if (updateCount_ > 0 && --updateCount_ == 0 && impl_->widget) {
        if (impl_->dirty) {
            impl_->Rebuild();
        }
        impl_->ShowPending();
        // Painting comes back last, so the user sees one finished picture.
        impl_->widget->setUpdatesEnabled(true);
    }
}

// A null node clears the selection. With ask, OnChanging may refuse and nothing changes. Selecting
// the current node again still calls the handlers; UserSelect filters that case out for user
// input.
bool TreeView::SetSelected(TreeNode* node, bool ask) {
    if (ask && OnChanging) {
        bool allow = true;
        OnChanging(this, node, allow);
        if (!allow) {
            return false;
        }
    }
    selected_ = node;
    if (node != nullptr) {
        // Runs before ApplyState, so the ancestors are open by the time the row is marked.
        node->MakeVisible();
    }
    impl_->ApplyState();
    if (OnChange) {
        OnChange(this, node);
    }
    return true;
}

void TreeView::SetHideSelection(bool hide) {
    hideSelection_ = hide;
    impl_->ApplyState();
}

void TreeView::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
}

// Leaving a sorted type keeps the order reached so far; later additions then go where the caller
// puts them.
void TreeView::SetSortType(TreeSortType sortType) {
    sortType_ = sortType;
    if (Sorted()) {
        AlphaSort();
    }
}

void TreeView::AlphaSort() {
    SortLevel(top_);
    // A node's children are sorted before the walk enters them, so GetNext follows the new order
    // and misses none.
    for (TreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) {
        SortLevel(node->children_);
    }
    Changed();
}

// The lock around the loop makes one display update out of many expansions.
void TreeView::FullExpand() {
    BeginUpdate();
    for (auto& node : top_) {
        node->Expand(true);
    }
    EndUpdate();
}

void TreeView::FullCollapse() {
    BeginUpdate();
    for (auto& node : top_) {
        (void)node->Collapse(true);
    }
    EndUpdate();
}

// Works during an update lock too, because Flush builds the rows a caller needs for positions.
TreeNode* TreeView::GetNodeAt(int x, int y) {
    impl_->Flush();
    // Outside the rows' area nothing is under the point, even where rows scrolled out of sight lie.
    if (!impl_->widget || !impl_->widget->viewport()->rect().contains(x, y)) {
        return nullptr;
    }
    return impl_->NodeOf(impl_->widget->itemAt(x, y));
}

// Gives the full width of the row area, not just the text. The result is an empty Rect when there
// is no window or the node is hidden under a collapsed parent.
Rect TreeView::NodeRect(const TreeNode* node) {
    impl_->Flush();
    QTreeWidgetItem* item = impl_->widget ? impl_->ItemOf(node) : nullptr;
    if (item == nullptr) {
        return Rect{};
    }
    const QRect row = impl_->widget->visualItemRect(item);
    if (!row.isValid()) {
        return Rect{};
    }
    // Qt's bottom is the last pixel inside, while this Rect ends one past it: a row at 36 that is
    // 18 high has bottom 53 and gives 54.
    return Rect{0, row.top(), impl_->widget->viewport()->width(), row.bottom() + 1};
}

TreeNode* TreeView::TopVisibleItem() {
    impl_->Flush();
    return impl_->widget ? impl_->TopRow() : GetFirstNode();
}

// The ancestors are opened first, since a hidden row cannot be scrolled to. Without a window the
// node remains pending and is scrolled into view once rows exist.
void TreeView::SetTopVisibleItem(TreeNode* node) {
    if (node == nullptr) {
        return;
    }
    node->MakeVisible();
    impl_->Flush();
    if (QTreeWidgetItem* item = impl_->widget ? impl_->ItemOf(node) : nullptr) {
        impl_->widget->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

void TreeView::SetDropTarget(TreeNode* node) {
    dropTarget_ = node;
    impl_->ApplyState();
}

// The read-only setting is just the first answer; an OnEditing handler receives it and has the
// last word.
bool TreeView::StartEditing(TreeNode* node) {
    bool allow = !readOnly_;
    if (node != nullptr && OnEditing) {
        OnEditing(this, node, allow);
    }
    return allow;
}

// For changes of structure, where patching single rows is not worthwhile: the rows are built again
// now, or later if locked or without a window.
void TreeView::Changed() {
    impl_->dirty = true;
    if (impl_->widget && updateCount_ == 0) {
        impl_->Rebuild();
    }
}

void TreeView::StateChanged() {
    if (impl_->Live()) {
        impl_->ApplyState();
    } else {
        impl_->dirty = true;
    }
}

// --- The user's input ---

TreeNode* TreeView::NextShown(const TreeNode* node) const {
    // Children count only if the node is open; otherwise the search goes on with the next sibling
    // of the node or of its nearest ancestor that has one.
    if (node->expanded_ && node->HasChildren()) {
        return node->GetFirstChild();
    }
    for (const TreeNode* n = node; n != nullptr; n = n->parent_) {
        if (TreeNode* next = n->GetNextSibling()) {
            return next;
        }
    }
    return nullptr;
}

// The row above is the last shown descendant of the previous sibling. With A open over B and C,
// followed by D, going up from D finds C; going up from B finds the parent A.
TreeNode* TreeView::PrevShown(const TreeNode* node) const {
    TreeNode* prev = node->GetPrevSibling();
    if (prev == nullptr) {
        return node->parent_;
    }
    while (prev->expanded_ && prev->HasChildren()) {
        prev = prev->GetLastChild();
    }
    return prev;
}

// Counts whole rows, taking the height of the first for all: 90 pixels with 18-pixel rows give 5.
// The result is at least 1, so paging moves even in a tiny view or without a window.
int TreeView::PageRows() {
    impl_->Flush();
    if (!impl_->widget || top_.empty()) {
        return 1;
    }
    const QTreeWidgetItem* first = impl_->widget->topLevelItem(0);
    const int rowHeight = std::max(1, impl_->widget->visualItemRect(first).height());
    return std::max(1, impl_->widget->viewport()->height() / rowHeight);
}

void TreeView::UserSelect(TreeNode* node) {
    if (node != nullptr && node != selected_) {
        (void)SetSelected(node, true);
    }
}

void TreeView::UserToggle(TreeNode* node) {
    if (node == nullptr || !node->HasChildren()) {
        return;
    }
    if (node->expanded_) {
        (void)node->Collapse(false);
    } else {
        node->Expand(false);
    }
}

// The branches either act on the current node or set a target; a target left null, as at either
// end of the tree, changes nothing.
void TreeView::UserKey(uint16_t key) {
    TreeNode* current = selected_;
    TreeNode* target = nullptr;
    switch (key) {
    case VK_UP:
        target = current != nullptr ? PrevShown(current) : GetFirstNode();
        break;
    case VK_DOWN:
        target = current != nullptr ? NextShown(current) : GetFirstNode();
        break;
    case VK_HOME:
        target = GetFirstNode();
        break;
    case VK_END:
        target = top_.empty() ? nullptr : top_.back().get();
        // Descends through open nodes, because the last row shown may lie deep below the last top
        // node.
        while (target != nullptr && target->expanded_ && target->HasChildren()) {
            target = target->GetLastChild();
        }
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        target = current != nullptr ? current : GetFirstNode();
        // One row less than a page, so a row of the old page stays in sight: 5 rows give 4 steps.
        // Near the end it stops at the last node reached.
        for (int step = std::max(1, PageRows() - 1); step > 0 && target != nullptr; --step) {
            TreeNode* next = key == VK_NEXT ? NextShown(target) : PrevShown(target);
            if (next == nullptr) {
                break;
            }
            target = next;
        }
        break;
    }
    case VK_LEFT:
        if (current != nullptr) {
            // The first press closes an open node, the next one goes to its parent. VK_RIGHT
            // mirrors this by opening first and then entering the first child.
            if (current->expanded_ && current->HasChildren()) {
                (void)current->Collapse(false);
            } else {
                target = current->parent_;
            }
        }
        break;
    case VK_RIGHT:
        if (current != nullptr && current->HasChildren()) {
            if (!current->expanded_) {
                current->Expand(false);
            } else {
                target = current->GetFirstChild();
            }
        }
        break;
    case VK_ADD:
        if (current != nullptr && current->HasChildren() && !current->expanded_) {
            current->Expand(false);
        }
        break;
    case VK_SUBTRACT:
        if (current != nullptr && current->expanded_) {
            (void)current->Collapse(false);
        }
        break;
    case VK_MULTIPLY:
        if (current != nullptr) {
            // Opens the whole branch below the node, not just one level.
            current->Expand(true);
        }
        break;
    case VK_F2:
        if (current != nullptr && !readOnly_) {
            (void)StartEditing(current);
        }
        break;
    default:
        break;
    }
    UserSelect(target);
}

void TreeView::UserPress(Point p, bool doubleClick) {
    // Any new press cancels a waiting edit; this is how the second press of a double click stops
    // the slow-click timer.
    impl_->editNode = nullptr;
    impl_->editTimer.stop();
    impl_->pressed = nullptr;
    // Read before SetFocus, as a click that merely brings the focus must not count as a slow click
    // on the selected node.
    const bool wasFocused = Focused();
    if (!wasFocused && CanFocus()) {
        const uint64_t serial = ObjectSerial();
        SetFocus();
        // Focus handlers may free the view, and then no member may be touched.
        if (!IsLiveObject(this, serial)) {
            return;
        }
    }
    impl_->Flush();
    if (!impl_->widget) {
        return;
    }
    QTreeWidgetItem* item = impl_->widget->itemAt(p.X, p.Y);
    TreeNode* node = impl_->NodeOf(item);
    if (node == nullptr) {
        return;
    }
    const QRect label = impl_->widget->visualItemRect(item);
    // The button takes up one indentation step left of the label. With the label at 40 and a step
    // of 20, x from 20 to 39 toggles and anything further left does nothing.
    const int buttonLeft = label.left() - impl_->widget->indentation();
    if (p.X < label.left()) {
        // The expand button (the indentation further left belongs to the parents: nothing).
        if (p.X >= buttonLeft) {
            UserToggle(node);
        }
        return;
    }
    if (doubleClick) {
        UserToggle(node);
        return;
    }
    // These are set before UserSelect, which changes selected_ and runs handlers. If a handler
    // deletes the node, Forget clears pressed again.
    impl_->pressedOnSelected = wasFocused && node == selected_;
    impl_->pressed = node;
    impl_->pressedAt = p;
    UserSelect(node);
}

// An edit is prepared only if the press was on the already selected node with focus, did not
// become a drag, and ends over the same node.
void TreeView::UserRelease(Point p) {
    TreeNode* pressed = std::exchange(impl_->pressed, nullptr);
    if (pressed == nullptr || !impl_->pressedOnSelected || readOnly_ || pressed != selected_ ||
        GetNodeAt(p.X, p.Y) != pressed) {
        return;
    }
    // The edit starts once no double click can follow any more.
    impl_->editNode = pressed;
    impl_->editTimer.start(QApplication::doubleClickInterval());
}

void TreeView::WndProc(Message& message) {
    switch (message.Msg) {
    case WM_GETDLGCODE:
        // Claims the arrow keys and characters for the tree; otherwise dialog navigation would use
        // the arrows to change controls.
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The serial tells this object from another one created later at the same address, in case
        // a handler frees the view during the press.
        const uint64_t serial = ObjectSerial();
        UserPress(PointFromLParam(message.LParam), message.Msg == WM_LBUTTONDBLCLK);
        if (IsLiveObject(this, serial)) {
            WinControl::WndProc(message);
        }
        return;
    }
    case WM_MOUSEMOVE: {
        // A press that the pointer carried further than a drag's start distance is a drag, not a slow click:
        // its release starts no edit, even back over the pressed node.
        const Point p = PointFromLParam(message.LParam);
        if (impl_->pressed != nullptr && (std::abs(p.X - impl_->pressedAt.X) > kDragStartDistance ||
                                          std::abs(p.Y - impl_->pressedAt.Y) > kDragStartDistance)) {
            impl_->pressedOnSelected = false;
        }
        WinControl::WndProc(message);
        return;
    }
    case WM_LBUTTONUP: {
        const uint64_t serial = ObjectSerial();
        // The inherited handling goes first and may run handlers that free the view, so the
        // release is looked at only if it survived.
        WinControl::WndProc(message);
        if (IsLiveObject(this, serial)) {
            UserRelease(PointFromLParam(message.LParam));
        }
        return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        const uint64_t serial = ObjectSerial();
        WinControl::WndProc(message);
        if (IsLiveObject(this, serial)) {
            // With a hidden selection the mark depends on the focus, so it is set again after the
            // inherited handling of the change.
            impl_->ApplyState();
        }
        return;
    }
    case CM_FONTCHANGED:
        WinControl::WndProc(message);
        if (impl_->widget) {
            impl_->widget->setFont(qt::ToQFont(GetFont()));
        }
        return;
    default:
        WinControl::WndProc(message);
        return;
    }
}

void TreeView::DefaultHandler(Message& message) {
    // A key the KeyDown handlers left is the tree's.
    if (message.Msg == WM_KEYDOWN) {
        // The tree takes key presses over completely here; they do not go on to the inherited
        // default.
        UserKey(static_cast<uint16_t>(message.WParam));
        return;
    }
    WinControl::DefaultHandler(message);
}

void TreeView::CreateParams(CreateParamsRec& params) {
    WinControl::CreateParams(params);
    params.ExStyle |= WS_EX_CLIENTEDGE;
    // Without this class style Windows sends the second press as a plain button-down, and
    // UserPress would not see a double click.
    params.WindowClassStyle |= CS_DBLCLKS;
}

void TreeView::CreateWnd() {
    WinControl::CreateWnd();
    if (qt::Peer* peer = PeerWidget()) {
        auto* view = new TreeWidget(peer);
        view->setFont(qt::ToQFont(GetFont()));
        impl_->widget = view;
        // A new widget starts without rows, whatever the previous display held.
        impl_->dirty = true;
        // Gives the new widget its place over the client area before rows are built and scrolled.
        BoundsChanged(true);
        if (updateCount_ > 0) {
            // Created within an update lock, the widget starts frozen, and EndUpdate builds its
            // rows.
            view->setUpdatesEnabled(false);
        } else {
            impl_->Rebuild();
        }
        view->show();
    }
}

// The nodes, their open state and the selection stay, so a later CreateWnd can show the same tree
// again.
void TreeView::DestroyWnd() {
    if (TreeWidget* view = impl_->widget) {
        view->hide();
        // Later: the display may be the one whose event led here.
        view->deleteLater();
        // Cleared at once although the widget lives on until Qt deletes it, so that Live and Flush
        // leave it alone from here.
        impl_->widget = nullptr;
    }
    // The map points to rows that go with the widget.
    impl_->items.clear();
    impl_->dirty = true;
    impl_->editTimer.stop();
    WinControl::DestroyWnd();
}

void TreeView::BoundsChanged(bool sizeChanged) {
    WinControl::BoundsChanged(sizeChanged);
    // The bounds may change while there is no window or display; CreateWnd calls this again once
    // the widget exists.
    if (impl_ && impl_->widget && HandleAllocated()) {
        const Rect client = ClientRect();
        const Point offset = ClientOffset();
        // The widget is a child of the control's window, so its position is counted from that
        // window's corner and the offset leaves the border free.
        impl_->widget->setGeometry(offset.X, offset.Y, client.Right - client.Left, client.Bottom - client.Top);
    }
}

} // namespace kx::fw
