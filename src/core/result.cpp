/*
 * Builds the Error values that Result carries, from an errno, a description or a caught exception.
 * System errors go through ErrorFromNumber, which adds the system's text to the number; format and
 * limit errors carry only their description, with number 0.
 */
#include "core/result.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace kelvane {

Error ErrorFromNumber(int number) {
    char buf[256];
    // GNU strerror_r returns the text, which may not be buf.
    const char* text = strerror_r(number, buf, sizeof buf);
    return Error{number, text ? text : ""};
}

// Call it straight after the failing call, since any later library call may overwrite errno.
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

namespace kelvane {

// thrown must hold an exception: rethrowing a null pointer is undefined. The specific handlers
// come first because bad_alloc and system_error both derive from std::exception.
Error ErrorOfException(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return ErrorFromNumber(ENOMEM);
    } catch (const std::system_error& e) {
        // Only these two categories hold errno values; a code of another category keeps its text
        // and gets number 0.
        if (e.code().category() == std::generic_category() ||
            e.code().category() == std::system_category())
            return ErrorFromNumber(e.code().value());
        return Error{0, e.what()};
    } catch (const std::exception& e) {
        return Error{0, e.what()};
    } catch (...) {
        return Error{0, "unknown exception"};
    }
}

}  // namespace kelvane
