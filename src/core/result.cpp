#include "core/result.h"

#include <cerrno>
#include <cstring>

namespace kelvane {

Error ErrorFromNumber(int number) {
    char buf[256];
    // GNU strerror_r returns the text, which may not be buf.
    const char* text = strerror_r(number, buf, sizeof buf);
    return Error{number, text ? text : ""};
}

Error LastError() { return ErrorFromNumber(errno); }

}  // namespace kelvane

namespace kelvane {

Error FormatError(std::string description) {
    return Error{0, std::move(description), ErrorKind::Format};
}

Error LimitError(std::string description) {
    return Error{0, std::move(description), ErrorKind::Limit};
}

}  // namespace kelvane
