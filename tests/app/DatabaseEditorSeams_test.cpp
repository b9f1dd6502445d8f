#include "tests/app/DatabaseEditorFixture.h"

namespace kx::app {
namespace {

using DatabaseEditorSeams = test::DatabaseEditorFixture;

// The editor is made with its pages in order and their tags, and its trees empty.
TEST_F(DatabaseEditorSeams, PagesAndTrees) {
    TfrmDatabase* editor = new TfrmDatabase(*main, true);
    EXPECT_EQ(editor->Mode(), EditorMode::kTemplate);
    EXPECT_EQ(editor->ActivePageTag(), kPageProducts);
    EXPECT_EQ(editor->trvProduct->Count(), 0);
    EXPECT_EQ(Outline(*editor->trvLocation).size(), 0u);
}

} // namespace
} // namespace kx::app
