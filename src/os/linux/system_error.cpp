#include "os/system_error.h"

#include <cerrno>
#include <cstring>

namespace kelvane::os {
namespace {

SystemCause CauseOf(int number) {
    switch (number) {
        case ENOENT:
        case ENOTDIR:
            return SystemCause::NotFound;
        case EACCES:
        case EPERM:
        // A link where the walk takes none, or a path that would lead out of
        // the listed tree: refused, as a folder without permission is.
        case ELOOP:
        case EXDEV:
            return SystemCause::Denied;
        // Gone meanwhile, as some file systems say it: the folder of a
        // process that has ended in /proc fails with ESRCH or, read, with
        // EINVAL; a folder removed on the server of a network mount, ESTALE.
        case ESRCH:
        case EINVAL:
        case ESTALE:
            return SystemCause::Gone;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case EAGAIN:
            return SystemCause::Resource;
        default:
            return SystemCause::Other;
    }
}

}  // namespace

Error ErrorFromNumber(int number) {
    char buf[256];
    // GNU strerror_r returns the text, which may not be buf.
    const char* text = strerror_r(number, buf, sizeof buf);
    return Error{number, text ? text : "", ErrorKind::System, CauseOf(number)};
}

Error LastError() { return ErrorFromNumber(errno); }

}  // namespace kelvane::os
