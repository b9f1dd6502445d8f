#include "framework/FileDropTarget.h"

namespace kx::fw {

FileDropTarget::FileDropTarget(Component* owner) : Component(owner) {}
FileDropTarget::~FileDropTarget() = default;
void FileDropTarget::SetActive(bool active) {
    active_ = active;
}
void FileDropTarget::Loaded() {
    Component::Loaded();
}

bool DropFilesForTests(WinControl&, const std::vector<std::string>&, Point) {
    return false;
}

} // namespace kx::fw
