#pragma once
// Opening documents and web pages in the user's programs. Tests replace the
// opener so that nothing is started.
#include <QUrl>
#include <functional>

namespace kelvane::ui {

using UrlOpener = std::function<bool(const QUrl&)>;

// Opens url with the desktop's program for it; errors are ignored by callers.
bool OpenUrl(const QUrl& url);
// Replaces the opener (an empty function restores the desktop's).
void SetUrlOpener(UrlOpener opener);

}  // namespace kelvane::ui
