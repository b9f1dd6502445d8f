#include "framework/TreeView.h"

#include <algorithm>
#include <cctype>

namespace kx::fw {

namespace {

// Case-blind order of two node texts (byte values beyond letter case).
bool TextLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

void SortLevel(std::vector<std::unique_ptr<TreeNode>>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const std::unique_ptr<TreeNode>& a, const std::unique_ptr<TreeNode>& b) {
                         return TextLess(a->Text(), b->Text());
                     });
}

} // namespace

struct TreeView::Impl {};

// --- TreeNode ---

void TreeNode::SetText(const std::string& text) {
    text_ = text;
    owner_->Changed();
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

void TreeNode::Expand(bool recurse) {
    bool allow = true;
    if (!expanded_ && owner_->OnExpanding) {
        owner_->OnExpanding(owner_, this, allow);
    }
    if (allow) {
        expanded_ = true;
    }
    if (recurse) {
        for (auto& child : children_) {
            child->Expand(true);
        }
    }
    owner_->Changed();
}

bool TreeNode::Collapse(bool recurse) {
    bool allow = true;
    if (expanded_ && owner_->OnCollapsing) {
        owner_->OnCollapsing(owner_, this, allow);
    }
    if (!allow) {
        return false;
    }
    expanded_ = false;
    if (recurse) {
        for (auto& child : children_) {
            (void)child->Collapse(true);
        }
    }
    owner_->Changed();
    return true;
}

bool TreeNode::Selected() const {
    return owner_->selected_ == this;
}

bool TreeNode::DropTarget() const {
    return owner_->dropTarget_ == this;
}

void TreeNode::MoveTo(TreeNode* destination, TreeAttachMode mode) {
    if (destination == this) {
        return;
    }
    for (const TreeNode* p = destination; p != nullptr; p = p->parent_) {
        if (p == this) {
            return; // never under itself
        }
    }
    auto& from = owner_->SiblingsOf(parent_);
    auto it = std::find_if(from.begin(), from.end(), [this](const auto& n) { return n.get() == this; });
    std::unique_ptr<TreeNode> self = std::move(*it);
    from.erase(it);

    TreeNode* newParent = nullptr;
    size_t place = 0;
    switch (mode) {
    case TreeAttachMode::naAddChild:
    case TreeAttachMode::naAddChildFirst:
        newParent = destination;
        place = mode == TreeAttachMode::naAddChild ? owner_->SiblingsOf(newParent).size() : 0;
        break;
    case TreeAttachMode::naAdd:
    case TreeAttachMode::naAddFirst:
        newParent = destination != nullptr ? destination->parent_ : nullptr;
        place = mode == TreeAttachMode::naAdd ? owner_->SiblingsOf(newParent).size() : 0;
        break;
    case TreeAttachMode::naInsert:
        newParent = destination != nullptr ? destination->parent_ : nullptr;
        place =
            destination != nullptr ? static_cast<size_t>(destination->Index()) : owner_->SiblingsOf(newParent).size();
        break;
    }
    auto& to = owner_->SiblingsOf(newParent);
    parent_ = newParent;
    to.insert(to.begin() + static_cast<std::ptrdiff_t>(std::min(place, to.size())), std::move(self));
    if (owner_->sortType_ == TreeSortType::stText || owner_->sortType_ == TreeSortType::stBoth) {
        SortLevel(to);
    }
    owner_->Changed();
}

void TreeNode::Delete() {
    owner_->Delete(this);
}

void TreeNode::MakeVisible() {
    for (TreeNode* p = parent_; p != nullptr; p = p->parent_) {
        p->expanded_ = true;
    }
    owner_->Changed();
}

bool TreeNode::EditText() {
    return owner_->StartEditing(this);
}

// --- TreeView ---

TreeView::TreeView(Component* owner) : WinControl(owner), impl_(std::make_unique<Impl>()) {}

TreeView::~TreeView() {
    Clear();
}

std::vector<std::unique_ptr<TreeNode>>& TreeView::SiblingsOf(TreeNode* parent) {
    return parent != nullptr ? parent->children_ : top_;
}

const std::vector<std::unique_ptr<TreeNode>>& TreeView::SiblingsOf(const TreeNode* parent) const {
    return parent != nullptr ? parent->children_ : top_;
}

int TreeView::Count() const {
    int count = 0;
    for (TreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) {
        ++count;
    }
    return count;
}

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

TreeNode* TreeView::Add(TreeNode* sibling, const std::string& text, void* data) {
    return AddChild(sibling != nullptr ? sibling->parent_ : nullptr, text, data);
}

TreeNode* TreeView::AddChild(TreeNode* parent, const std::string& text, void* data) {
    std::unique_ptr<TreeNode> node(new TreeNode(this));
    node->parent_ = parent;
    node->text_ = text;
    node->data_ = data;
    TreeNode* added = node.get();
    auto& siblings = SiblingsOf(parent);
    siblings.push_back(std::move(node));
    if (sortType_ == TreeSortType::stText || sortType_ == TreeSortType::stBoth) {
        SortLevel(siblings);
    }
    Changed();
    return added;
}

TreeNode* TreeView::Insert(TreeNode* sibling, const std::string& text, void* data) {
    TreeNode* added = Add(sibling, text, data);
    if (sibling != nullptr && sortType_ == TreeSortType::stNone) {
        added->MoveTo(sibling, TreeAttachMode::naInsert);
    }
    return added;
}

void TreeView::NodeDeleting(TreeNode* node) {
    while (node->HasChildren()) {
        TreeNode* child = node->children_.back().get();
        NodeDeleting(child);
        node->children_.pop_back();
    }
    if (selected_ == node) {
        selected_ = nullptr;
    }
    if (dropTarget_ == node) {
        dropTarget_ = nullptr;
    }
    if (OnDeletion) {
        OnDeletion(this, node);
    }
}

void TreeView::Delete(TreeNode* node) {
    if (node == nullptr) {
        return;
    }
    const bool wasSelected = selected_ == node;
    NodeDeleting(node);
    auto& siblings = SiblingsOf(node->parent_);
    siblings.erase(std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; }));
    if (wasSelected && OnChange) {
        OnChange(this, nullptr);
    }
    Changed();
}

void TreeView::Clear() {
    BeginUpdate();
    while (!top_.empty()) {
        Delete(top_.back().get());
    }
    EndUpdate();
}

TreeNode* TreeView::FindTopNode(const std::string& text) const {
    for (const auto& node : top_) {
        if (node->text_ == text) {
            return node.get();
        }
    }
    return nullptr;
}

void TreeView::BeginUpdate() {
    ++updateCount_;
}

void TreeView::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) {
        Changed();
    }
}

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
        node->MakeVisible();
    }
    if (OnChange) {
        OnChange(this, node);
    }
    Changed();
    return true;
}

void TreeView::SetHideSelection(bool hide) {
    hideSelection_ = hide;
    Changed();
}

void TreeView::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
}

void TreeView::SetSortType(TreeSortType sortType) {
    sortType_ = sortType;
    if (sortType == TreeSortType::stText || sortType == TreeSortType::stBoth) {
        AlphaSort();
    }
}

void TreeView::AlphaSort() {
    SortLevel(top_);
    for (TreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) {
        SortLevel(node->children_);
    }
    Changed();
}

void TreeView::FullExpand() {
    for (auto& node : top_) {
        node->Expand(true);
    }
}

void TreeView::FullCollapse() {
    for (auto& node : top_) {
        (void)node->Collapse(true);
    }
}

TreeNode* TreeView::GetNodeAt(int, int) {
    return nullptr;
}

Rect TreeView::NodeRect(const TreeNode*) {
    return Rect{};
}

TreeNode* TreeView::TopVisibleItem() {
    return GetFirstNode();
}

void TreeView::SetTopVisibleItem(TreeNode*) {}

void TreeView::SetDropTarget(TreeNode* node) {
    dropTarget_ = node;
    Changed();
}

bool TreeView::StartEditing(TreeNode* node) {
    bool allow = !readOnly_;
    if (node != nullptr && OnEditing) {
        OnEditing(this, node, allow);
    }
    return allow;
}

void TreeView::Changed() {}

void TreeView::CreateWnd() {
    WinControl::CreateWnd();
}

void TreeView::DestroyWnd() {
    WinControl::DestroyWnd();
}

void TreeView::BoundsChanged(bool sizeChanged) {
    WinControl::BoundsChanged(sizeChanged);
}

} // namespace kx::fw
