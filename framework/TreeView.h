#pragma once

#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A tree of text nodes, each with a pointer of the caller's (its data), shown as an outline with expand
// buttons. The nodes live in the tree view itself, with or without a window: adding, moving, sorting and
// deleting work the same before the control is shown, and the display follows (at once, or at the end of
// an update lock).
//
// Order: a node's children in the order they were added, unless SortType is stText, in which case every
// level is kept sorted by text, letter case ignored (equal texts keep their order). Setting SortType to
// stText sorts at once; AlphaSort sorts again on demand. Moving a node or adding one in a sorted tree puts
// it at its sorted place.
//
// Events: OnChanging asks before the user (or SetSelected with Ask) moves the selection; OnChange follows
// every change of the selection. OnDeletion is told of every node deleted, children before their parent,
// while its data is still set. OnEditing is asked when an edit of a node's text is to start (F2, or
// StartEditing); the view itself never edits texts in place, so whatever the handler answers, no in-place
// editor opens: the handler starts its own edit. OnCollapsing asks before a node collapses (the user's click
// or key, or Collapse in code).
//
// HideSelection off keeps the selected node marked when the control does not have the focus.
namespace kx::fw {

class TreeView;

enum class TreeSortType : uint8_t { stNone, stData, stText, stBoth };
// Where MoveTo puts a node: naAdd as the last sibling of the destination, naAddFirst as its first sibling,
// naAddChild as the destination's last child, naAddChildFirst as its first child, naInsert just before the
// destination.
enum class TreeAttachMode : uint8_t { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class TreeNode {
public:
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    TreeView& Owner() const { return *owner_; }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    void* Data() const { return data_; }
    void SetData(void* data) { data_ = data; }

    // 0 for a top node.
    int Level() const;
    TreeNode* Parent() const { return parent_; }
    bool HasChildren() const { return !children_.empty(); }
    int Count() const { return static_cast<int>(children_.size()); }
    TreeNode* Item(int index) const;
    // The place among its siblings.
    int Index() const;
    TreeNode* GetFirstChild() const;
    TreeNode* GetLastChild() const;
    TreeNode* GetNextSibling() const;
    TreeNode* GetPrevSibling() const;
    // The next node in outline order (children before the next sibling), null after the last.
    TreeNode* GetNext() const;
    // The next and previous node in outline order that is not inside a collapsed parent (the rows as the
    // user sees them, scrolled or not), null at either end.
    TreeNode* GetNextVisible() const;
    TreeNode* GetPrevVisible() const;
    // The place in outline order over the whole tree.
    int AbsoluteIndex() const;

    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    void Expand(bool recurse);
    // Asks OnCollapsing first; false when it refused.
    bool Collapse(bool recurse);
    bool Selected() const;
    // Marked as the drop target of a drag (drawn highlighted).
    bool DropTarget() const;

    // Moves the node (with its children) to the place Mode names relative to Destination (a null Destination
    // with naAdd: the last top node). The node keeps its data, text and expanded state.
    void MoveTo(TreeNode* destination, TreeAttachMode mode);
    // Deletes the node and its children (OnDeletion for each); the node is gone afterwards.
    void Delete();
    // Expands its ancestors and scrolls it into view.
    void MakeVisible();
    // Asks OnEditing whether an edit of this node's text may start; answers its answer.
    bool EditText();

private:
    friend class TreeView;
    explicit TreeNode(TreeView* owner) : owner_(owner) {}

    TreeView* owner_;
    TreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children_;
    std::string text_;
    void* data_ = nullptr;
    bool expanded_ = false;
};

using TreeNodeEvent = std::function<void(Object* sender, TreeNode* node)>;
using TreeNodeAllowEvent = std::function<void(Object* sender, TreeNode* node, bool& allow)>;

class TreeView : public WinControl {
public:
    explicit TreeView(Component* owner);
    ~TreeView() override;

    // --- Nodes ---
    // Every node, in outline order.
    int Count() const;
    TreeNode* Item(int absoluteIndex) const;
    int TopCount() const;
    TreeNode* TopItem(int index) const;
    TreeNode* GetFirstNode() const;
    // Adds a node as the last sibling of Sibling (a null Sibling: the last top node).
    TreeNode* Add(TreeNode* sibling, const std::string& text, void* data = nullptr);
    // Adds a node as the last child of Parent (a null Parent: the last top node).
    TreeNode* AddChild(TreeNode* parent, const std::string& text, void* data = nullptr);
    // Inserts a node just before Sibling (a null Sibling: the last top node).
    TreeNode* Insert(TreeNode* sibling, const std::string& text, void* data = nullptr);
    // Deletes a node and its children (OnDeletion for each, children first).
    void Delete(TreeNode* node);
    // Deletes every node (OnDeletion for each).
    void Clear();
    // The first top node whose text equals Text exactly, or null.
    TreeNode* FindTopNode(const std::string& text) const;

    // --- Update lock: the display is brought up to date once, at the last EndUpdate. ---
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    // --- Selection ---
    TreeNode* Selected() const { return selected_; }
    // Selects Node (null: none), scrolls it into view and fires OnChange. With Ask, OnChanging is asked first
    // and may refuse (the answer is then false).
    bool SetSelected(TreeNode* node, bool ask = false);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // --- Order ---
    TreeSortType SortType() const { return sortType_; }
    void SetSortType(TreeSortType sortType);
    void AlphaSort();
    void FullExpand();
    void FullCollapse();

    // --- Positions (client coordinates) ---
    // The node whose row holds the point, or null (also for a point outside the client area).
    TreeNode* GetNodeAt(int x, int y);
    // The row of a node that is shown (empty when it is inside a collapsed parent or there is no window).
    Rect NodeRect(const TreeNode* node);
    // The first row shown, and scrolling by rows.
    TreeNode* TopVisibleItem();
    void SetTopVisibleItem(TreeNode* node);
    // The node marked as a drag's drop target (null: none).
    TreeNode* DropTarget() const { return dropTarget_; }
    void SetDropTarget(TreeNode* node);

    // Starts the edit of the selected node's text through OnEditing (as F2 does).
    bool StartEditing(TreeNode* node);

    TreeNodeAllowEvent OnChanging;
    TreeNodeEvent OnChange;
    TreeNodeEvent OnDeletion;
    TreeNodeAllowEvent OnEditing;
    TreeNodeAllowEvent OnCollapsing;
    TreeNodeAllowEvent OnExpanding;

    struct Impl;

    void WndProc(Message& message) override;
    void DefaultHandler(Message& message) override;

protected:
    void CreateParams(CreateParamsRec& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void BoundsChanged(bool sizeChanged) override;

private:
    friend class TreeNode;
    // The node's sibling list (the top nodes for a top node).
    std::vector<std::unique_ptr<TreeNode>>& SiblingsOf(TreeNode* parent);
    const std::vector<std::unique_ptr<TreeNode>>& SiblingsOf(const TreeNode* parent) const;
    bool Sorted() const { return sortType_ == TreeSortType::stText || sortType_ == TreeSortType::stBoth; }
    // Puts Node among Parent's children: at Place, or at its sorted place in a sorted tree.
    void Attach(std::unique_ptr<TreeNode> node, TreeNode* parent, size_t place);
    // Takes Node out of its sibling list (the caller holds it then).
    std::unique_ptr<TreeNode> Detach(TreeNode* node);
    // The display follows a change of the nodes' order or texts (now, or at the end of the update lock).
    void Changed();
    // The display follows a change of the selection, the drop target or a node's expanded state.
    void StateChanged();
    void NodeDeleting(TreeNode* node);
    // Deletes Node without telling OnChange; the selection that was inside it is moved to the node that
    // takes its place (answered), or null.
    TreeNode* DeleteNode(TreeNode* node);
    // The user's input: moves the selection (OnChanging may refuse), toggles a node, starts an edit.
    void UserSelect(TreeNode* node);
    void UserToggle(TreeNode* node);
    void UserKey(uint16_t key);
    void UserPress(Point p, bool doubleClick);
    void UserRelease(Point p);
    // The next and previous node shown (outside collapsed parents), null at either end.
    TreeNode* NextShown(const TreeNode* node) const;
    TreeNode* PrevShown(const TreeNode* node) const;
    // Rows that fit in the client area (at least one).
    int PageRows();

    std::vector<std::unique_ptr<TreeNode>> top_;
    TreeNode* selected_ = nullptr;
    TreeNode* dropTarget_ = nullptr;
    TreeSortType sortType_ = TreeSortType::stNone;
    bool hideSelection_ = true;
    bool readOnly_ = false;
    int updateCount_ = 0;
    std::unique_ptr<Impl> impl_;
};

} // namespace kx::fw
