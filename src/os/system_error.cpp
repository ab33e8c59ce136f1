#include "os/system_error.h"

#include <cerrno>

namespace kelvane::os {

SystemCause CauseOfNumber(int number) {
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
#ifdef ESTALE  // not in every C library (MinGW's)
        case ESTALE:
#endif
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

}  // namespace kelvane::os
