/*
 * Turns a file dropped on a widget into a callback with its path. An event filter catches the drag
 * and drop events before the widget sees them, FirstDroppedFile decides whether the data is
 * acceptable, and Drop passes the path on.
 */
#include "ui/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kelvane::ui {

QString FirstDroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        // A web address in first place refuses the whole drop, even if local files follow it.
        if (url.isLocalFile()) return url.toLocalFile();
        return {};  // the first item is what counts
    }
    return {};
}

FileDropFilter::FileDropFilter(QWidget* target, QWidget* editor,
                               std::function<void(const QString&)> onDrop)
    : QObject(target), m_onDrop(std::move(onDrop)) {
    // The filter is a child of target and is deleted with it, so callers need not keep the
    // pointer.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    if (editor && editor != target) {
        editor->setAcceptDrops(true);
        editor->installEventFilter(this);
    }
}

bool FileDropFilter::Drop(const QMimeData* data) {
    const QString path = FirstDroppedFile(data);
    if (path.isEmpty()) return false;
    m_onDrop(path);
    return true;
}

bool FileDropFilter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events derive from QDropEvent, so one cast serves both.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!FirstDroppedFile(drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;  // never the line edit's own text drop
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (Drop(drop->mimeData()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kelvane::ui
