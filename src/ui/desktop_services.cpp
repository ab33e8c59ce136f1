/*
 * Passes a URL to a replaceable opener function, or to QDesktopServices as long as no opener is
 * set.
 */
#include "ui/desktop_services.h"

#include <QDesktopServices>

namespace kelvane::ui {
namespace {
UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}
}  // namespace

bool OpenUrl(const QUrl& url) {
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

}  // namespace kelvane::ui
