#pragma once
// Opening documents and web pages in the user's programs. Tests replace the
// opener so that nothing is started.
#include <QUrl>
#include <functional>

namespace kelvane::ui {

// failed: what to do, on the UI thread, when the url could not be opened.
using UrlOpener = std::function<bool(const QUrl& url, std::function<void()> failed)>;

// Opens url with the desktop's program for it. A local file goes to the
// desktop's helper, whose failure (no program that opens it, or one that
// would not start) runs failed later on the UI thread; a helper that cannot
// be started runs it at once. failed may be empty: errors are ignored then.
bool OpenUrl(const QUrl& url, std::function<void()> failed = {});
// Replaces the opener (an empty function restores the desktop's).
void SetUrlOpener(UrlOpener opener);

}  // namespace kelvane::ui
