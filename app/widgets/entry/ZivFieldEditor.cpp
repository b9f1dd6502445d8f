#include "app/widgets/entry/ZivFieldEditor.h"

namespace kx::widgets {

TZivFieldEditor::TZivFieldEditor(const TZivPictureMask& mask, TFieldEditGroup group, TFieldEditOptions options)
    : mask_(mask), group_(group), options_(options) {}

TFieldEditResult TZivFieldEditor::Perform(TFieldEditState&, const TFieldEditInput&) const {
    return {};
}

} // namespace kx::widgets
