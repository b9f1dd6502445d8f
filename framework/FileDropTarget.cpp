#include "framework/FileDropTarget.h"

#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace kx::fw {

namespace {

// The local files a drag carries, in its order; empty when it carries anything else as well (text, remote
// addresses), so that such a drag is refused whole.
std::vector<std::string> localFilesOf(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
            return {};
        }
        files.push_back(url.toLocalFile().toUtf8().toStdString());
    }
    return files;
}

} // namespace

// Sees the program's events (the form's window may be made again later, so the watch is not tied to one
// window): the form's window showing takes drops as Active says, and the drag events that reach it are
// answered here.
class FileDropTarget::Watch : public QObject {
public:
    explicit Watch(FileDropTarget& target) : target_(target) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
            return false;
        }
        qt::Peer* peer = target_.FormPeer();
        if (!peer || watched != peer) {
            return false;
        }
        if (type == QEvent::Show) {
            peer->setAcceptDrops(target_.active_);
            return false;
        }
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> files =
            target_.active_ ? localFilesOf(drop->mimeData()) : std::vector<std::string>{};
        if (files.empty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop && target_.OnDropFiles) {
            const QPoint at = drop->position().toPoint();
            const Point offset = peer->ClientOffset();
            try {
                target_.OnDropFiles(&target_, files, Point{at.x() - offset.X, at.y() - offset.Y});
            } catch (...) {
                HandleException(&target_);
            }
        }
        return true;
    }

private:
    FileDropTarget& target_;
};

FileDropTarget::FileDropTarget(Component* owner) : Component(owner), form_(dynamic_cast<Form*>(owner)) {
    qt::EnsureApplication();
    watch_ = std::make_unique<Watch>(*this);
    if (!Loading()) {
        ApplyToWindow();
    }
}

FileDropTarget::~FileDropTarget() = default;

void FileDropTarget::SetActive(bool active) {
    active_ = active;
    ApplyToWindow();
}

void FileDropTarget::Loaded() {
    Component::Loaded();
    ApplyToWindow();
}

qt::Peer* FileDropTarget::FormPeer() const {
    return form_ && form_->HandleAllocated() ? qt::PeerOf(form_->Handle()) : nullptr;
}

void FileDropTarget::ApplyToWindow() {
    if (qt::Peer* peer = FormPeer()) {
        peer->setAcceptDrops(active_);
    }
}

bool DropFilesForTests(WinControl& target, const std::vector<std::string>& paths, Point clientPoint) {
    qt::Peer* peer = qt::PeerOf(target.Handle());
    if (!peer) {
        return false;
    }
    // As the window system does: the drag goes to the nearest window, from the one under the point outwards,
    // that takes drops.
    QWidget* receiver = peer;
    QPoint at(clientPoint.X + peer->ClientOffset().X, clientPoint.Y + peer->ClientOffset().Y);
    while (receiver && !receiver->acceptDrops()) {
        if (receiver->isWindow()) {
            return false;
        }
        at = receiver->mapToParent(at);
        receiver = receiver->parentWidget();
    }
    if (!receiver) {
        return false;
    }
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.append(QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))));
    }
    data.setUrls(urls);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(receiver, &leave);
        return false;
    }
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &drop);
    return drop.isAccepted();
}

} // namespace kx::fw
