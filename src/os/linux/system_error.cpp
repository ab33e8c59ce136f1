#include "os/system_error.h"

#include <cerrno>
#include <cstring>

namespace kelvane::os {

Error ErrorFromNumber(int number) {
    char buf[256];
    // GNU strerror_r returns the text, which may not be buf.
    const char* text = strerror_r(number, buf, sizeof buf);
    return Error{number, text ? text : "", ErrorKind::System, CauseOfNumber(number)};
}

Error LastError() { return ErrorFromNumber(errno); }

}  // namespace kelvane::os
