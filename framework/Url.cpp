#include "framework/Url.h"

#include "framework/qt/QtApplication.h"

#include <QDesktopServices>
#include <QDir>
#include <QTextBrowser>
#include <QUrl>

#include <map>

namespace kx::fw {

namespace {

// Qt calls a handler registered for a scheme through a slot, by name, with the URL. This layer has no
// meta-object compiler, so a text browser's setSource slot is that entry: the browser is never shown, and
// its doSetSource, which the slot calls, passes the URL on to the program's handler instead of loading it.
class UrlReceiver : public QTextBrowser {
public:
    std::map<std::string, UrlHandler> handlers;
    // Set while a handler runs: a receiver no longer needed then is deleted once it returns.
    int delivering = 0;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType) override {
        const auto it = handlers.find(qt::FromQString(name.scheme()));
        if (it == handlers.end() || !it->second) {
            return;
        }
        // A copy: the handler may replace or remove itself while it runs.
        const UrlHandler handler = it->second;
        ++delivering;
        try {
            handler(qt::FromQString(name.toString(QUrl::FullyEncoded)));
        } catch (...) {
            --delivering;
            throw;
        }
        --delivering;
    }
};

UrlReceiver* receiver = nullptr;

void dropReceiver() {
    if (receiver->delivering > 0) {
        receiver->deleteLater();
    } else {
        delete receiver;
    }
    receiver = nullptr;
}

} // namespace

bool OpenUrl(const std::string& url) {
    if (url.empty()) {
        return false;
    }
    qt::EnsureApplication();
    const QString text = qt::ToQString(url);
    QUrl target(text, QUrl::TolerantMode);
    if (target.scheme().isEmpty()) {
        // As the desktop's own opener does: a web address without its scheme is taken for http, a path for
        // the file there.
        target = QUrl::fromUserInput(text, QDir::currentPath());
    }
    if (!target.isValid() || target.scheme().isEmpty()) {
        return false;
    }
    // Qt answers whether a registered handler ran or the desktop's opener started; a platform without an
    // opener (offscreen) answers false.
    return QDesktopServices::openUrl(target);
}

UrlHandler SetUrlHandlerForTests(const std::string& scheme, UrlHandler handler) {
    qt::EnsureApplication();
    const QString qScheme = qt::ToQString(scheme).toLower();
    const std::string key = qt::FromQString(qScheme);
    UrlHandler previous;
    if (receiver) {
        const auto it = receiver->handlers.find(key);
        if (it != receiver->handlers.end()) {
            previous = std::move(it->second);
            receiver->handlers.erase(it);
        }
    }
    if (handler) {
        if (!receiver) {
            receiver = new UrlReceiver();
        }
        receiver->handlers[key] = std::move(handler);
        QDesktopServices::setUrlHandler(qScheme, receiver, "setSource");
    } else {
        QDesktopServices::unsetUrlHandler(qScheme);
        if (receiver && receiver->handlers.empty()) {
            dropReceiver();
        }
    }
    return previous;
}

} // namespace kx::fw
