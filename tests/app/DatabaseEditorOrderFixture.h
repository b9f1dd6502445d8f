#pragma once

// Database editors built in code for the ordering, command and drag tests: the trees filled as the loading
// fills them, shown on a page, with the pair trees' nodes found by path and the shown rows reached through
// the tree's display for real mouse input.
#include "app/database/DatabaseModel.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/TreeView.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"
#include "tests/app/DatabaseEditorFixture.h"

#include <QPoint>
#include <QRect>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kx::test {

class DatabaseEditorOrderFixture : public DatabaseEditorFixture {
protected:
    using Lines = std::vector<std::string>;

    // Milk at the Fridge and on the Shelf, Eggs in the Fridge.
    app::TfrmDatabase* DairyEditor(int page, uint32_t orientation = app::kDatabaseManualOrder,
                                   uint32_t capability = 3) {
        return Editor({{"Milk", "Fridge", 1.0, 4.0}, {"Milk", "Shelf", 1.0, 8.0}, {"Eggs", "Fridge", 1.0, 6.0}}, page,
                      orientation, capability, {User("Anna", "1234"), User("Ben", "5678")}, {"Discard", "Re-cook"});
    }

    // An editor of a database built in code (the trees filled as the loading fills them) on a page, shown.
    app::TfrmDatabase* Editor(std::initializer_list<Pair> pairs, int page = app::kPageProducts,
                              uint32_t orientation = app::kDatabaseManualOrder, uint32_t capability = 3,
                              const std::vector<app::DatabaseUser>& users = {}, const Lines& actions = {}) {
        auto* editor = UnopenedEditor(*main);
        const app::DatabaseGroupView group = Group(pairs, orientation, capability);
        editor->BuildTrees(&group, &users);
        for (const std::string& name : actions) {
            editor->trvCorrectiveActions->Add(nullptr, name);
        }
        editor->SetBounds(0, 0, 640, 480);
        editor->Show();
        fw::ProcessMessages();
        ShowPage(*editor, page);
        return editor;
    }

    static void ShowPage(app::TfrmDatabase& editor, int page) {
        for (fw::ButtonBarPage* candidate : {editor.bpgProduct, editor.bpgLocation, editor.bpgUser,
                                             editor.bpgLoggerSettings, editor.bpgCorrectiveActions}) {
            if (candidate->Tag() == page) {
                editor.btbDatabase->SetActivePage(candidate);
            }
        }
        fw::ProcessMessages();
        ASSERT_EQ(editor.ActivePageTag(), page);
    }

    // A node by its path: "Top" or "Top/Child"; null when there is none.
    static fw::TreeNode* Find(const fw::TreeView& tree, const std::string& path) {
        const size_t slash = path.find('/');
        fw::TreeNode* node = tree.FindTopNode(path.substr(0, slash));
        if (node != nullptr && slash != std::string::npos) {
            fw::TreeNode* child = node->GetFirstChild();
            while (child != nullptr && child->Text() != path.substr(slash + 1)) {
                child = child->GetNextSibling();
            }
            node = child;
        }
        return node;
    }

    static fw::TreeNode* Select(fw::TreeView& tree, const std::string& path) {
        fw::TreeNode* node = path.empty() ? nullptr : Find(tree, path);
        EXPECT_TRUE(path.empty() || node != nullptr) << path;
        tree.SetSelected(node);
        return node;
    }

    // The two pair trees hold the same pairs: each child of one tree has exactly one partner in the other
    // (under the top node of its own text, named after its parent) sharing its DatabaseEntry, whose names are
    // those of the two top nodes.
    static void ExpectMirrored(const app::TfrmDatabase& editor) {
        std::map<const void*, int> holders;
        for (auto [tree, other, productsOnTop] : {std::tuple{editor.trvProduct, editor.trvLocation, true},
                                                  std::tuple{editor.trvLocation, editor.trvProduct, false}}) {
            for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
                if (node->Level() == 0) {
                    continue;
                }
                const auto* entry = static_cast<const app::DatabaseEntry*>(node->Data());
                ASSERT_NE(entry, nullptr) << node->Parent()->Text() << "/" << node->Text();
                ++holders[entry];
                EXPECT_EQ(productsOnTop ? entry->productName : entry->locationName, node->Parent()->Text());
                EXPECT_EQ(productsOnTop ? entry->locationName : entry->productName, node->Text());
                int partners = 0;
                for (fw::TreeNode* o = other->GetFirstNode(); o != nullptr; o = o->GetNext()) {
                    if (o->Level() > 0 && o->Data() == entry) {
                        ++partners;
                        EXPECT_EQ(o->Text(), node->Parent()->Text());
                        EXPECT_EQ(o->Parent()->Text(), node->Text());
                    }
                }
                EXPECT_EQ(partners, 1) << node->Parent()->Text() << "/" << node->Text();
            }
        }
        for (const auto& [entry, count] : holders) {
            EXPECT_EQ(count, 2);
        }
    }

    // --- The shown rows of a tree, for real mouse input ---

    static QTreeWidget* Display(fw::TreeView& tree) { return fw::qt::PeerOf(tree.Handle())->findChild<QTreeWidget*>(); }
    static QWidget* Rows(fw::TreeView& tree) { return Display(tree)->viewport(); }

    static QTreeWidgetItem* ItemOf(fw::TreeView& tree, const fw::TreeNode* node) {
        // Rows carry their node's text; the path makes a child's row unique.
        for (QTreeWidgetItemIterator it(Display(tree)); *it != nullptr; ++it) {
            const QTreeWidgetItem* item = *it;
            if (fw::qt::FromQString(item->text(0)) != node->Text()) {
                continue;
            }
            const bool top = item->parent() == nullptr;
            if (top != (node->Level() == 0)) {
                continue;
            }
            if (!top && fw::qt::FromQString(item->parent()->text(0)) != node->Parent()->Text()) {
                continue;
            }
            return *it;
        }
        return nullptr;
    }

    // A point on a node's text, in the tree's client (and rows') coordinates.
    static QPoint OnText(fw::TreeView& tree, const fw::TreeNode* node) {
        fw::ProcessMessages();
        QTreeWidgetItem* item = ItemOf(tree, node);
        EXPECT_NE(item, nullptr) << node->Text();
        const QRect label = item != nullptr ? Display(tree)->visualItemRect(item) : QRect();
        return {label.left() + 8, label.center().y()};
    }
};

} // namespace kx::test
