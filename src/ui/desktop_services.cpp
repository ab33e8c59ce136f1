/*
 * Chooses between three routes for a url: the replacement opener when one is set, the shell helper
 * for a local file with a failure callback, and QDesktopServices otherwise.
 */
#include "ui/desktop_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>

#include "os/shell_action.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {
UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

bool OpenWatched(const QUrl& url, std::function<void()> failed) {
    ShellRequest request;
    request.operation = "open";
    request.file = S(url.toLocalFile());
    request.asDocument = true;
    // The helper ends on a thread of its own; the UI hears of it in its own.
    QCoreApplication* app = QCoreApplication::instance();
    // The callback is copied, because the helper may fail long after this call returned.
    request.onOpenerFailed = [app, failed] {
        QMetaObject::invokeMethod(app, failed, Qt::QueuedConnection);
    };
    if (SystemShellAction().Execute(request)) return true;
    failed();
    return false;
}
}  // namespace

bool OpenUrl(const QUrl& url, std::function<void()> failed) {
    if (Opener()) return Opener()(url, std::move(failed));
    // Without a callback or an application object nobody could be told, so the plain route serves.
    if (url.isLocalFile() && failed && QCoreApplication::instance())
        return OpenWatched(url, std::move(failed));
    return QDesktopServices::openUrl(url);
}

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

}  // namespace kelvane::ui
