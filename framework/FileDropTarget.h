#pragma once

#include "framework/Component.h"
#include "framework/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Files dropped from the desktop's file manager onto a form: while Active (the default), the form's window
// takes drops of local files and OnDropFiles receives their paths, in the order the drop lists them, with
// the point of the drop in the form's client coordinates. Drops of anything else (text, remote URLs) are
// refused. The owner must be a form.
namespace kx::fw {

class Form;
class WinControl;
namespace qt {
class Peer;
}

using DropFilesEvent = std::function<void(Object* sender, const std::vector<std::string>& files, Point point)>;

class FileDropTarget : public Component {
public:
    explicit FileDropTarget(Component* owner);
    ~FileDropTarget() override;

    bool Active() const { return active_; }
    void SetActive(bool active);

    DropFilesEvent OnDropFiles;

protected:
    void Loaded() override;

private:
    class Watch;
    // Lets the form's current window take drops (or not), as Active says.
    void ApplyToWindow();
    // The owner form's window, when the owner is a form that has one.
    qt::Peer* FormPeer() const;

    Form* form_;
    bool active_ = true;
    std::unique_ptr<Watch> watch_;
};

// For tests: drops Paths on the control's window through the window system's own drop events (enter, move,
// drop), as a file manager would. Answers whether the window accepted the drop.
bool DropFilesForTests(WinControl& target, const std::vector<std::string>& paths, Point clientPoint = {10, 10});

} // namespace kx::fw
