/*
 * Builds Error values of each kind and turns a thrown exception into one, so that memory running
 * out reads as SystemCause::Resource whether it came as std::bad_alloc or as ENOMEM.
 */
#include "core/result.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace kelvane {

Error OutOfMemoryError() {
    return Error{ENOMEM, std::generic_category().message(ENOMEM), ErrorKind::System,
                 SystemCause::Resource};
}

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

Error ErrorOfException(const std::exception_ptr& thrown) {
    try {
        // A null pointer must not come here: rethrowing it is undefined. std::exception is caught
        // after the types derived from it, which it would otherwise swallow.
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return OutOfMemoryError();
    } catch (const std::system_error& e) {
        if (e.code().category() == std::generic_category() ||
            e.code().category() == std::system_category()) {
            // EAGAIN from a failed thread start maps to resource_unavailable_try_again, hence
            // Resource; ENOENT matches none of the four, hence Other.
            const std::error_condition c = e.code().default_error_condition();
            const bool resource = c == std::errc::resource_unavailable_try_again ||
                                  c == std::errc::not_enough_memory ||
                                  c == std::errc::too_many_files_open ||
                                  c == std::errc::too_many_files_open_in_system;
            return Error{e.code().value(), e.code().message(), ErrorKind::System,
                         resource ? SystemCause::Resource : SystemCause::Other};
        }
        // Another category's value is no errno, so number stays 0; kind and cause keep their
        // defaults, System and Other.
        return Error{0, e.what()};
    } catch (const std::exception& e) {
        return Error{0, e.what()};
    } catch (...) {
        return Error{0, "unknown exception"};
    }
}

}  // namespace kelvane
