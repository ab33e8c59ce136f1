#pragma once
// The core layer: what every other layer shares and nothing else (results
// and errors with their cause, byte sources, bounded cursors); it calls no
// system and knows no file. Each step of a run returns its failures as
// these values, so that one error path at the run's boundary reports them.
//
// Result of a call that can fail: a value, or an Error that says what kind of
// failure it was. No exception crosses a layer.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kelvane {

enum class ErrorKind {
    System,  // the operating system refused (number is the errno)
    Format,  // the bytes are not what they claim to be: damaged or foreign
    Limit,   // a bound we set was reached (size, depth, count)
};

// What a system error means to the program, decided where the system's own
// number is read (src/os): callers above it ask this, never the number.
enum class SystemCause {
    Other,     // anything else: a fault of the device or of the program
    NotFound,  // no such file or folder (or a component is no folder)
    Denied,    // no permission, or the path would lead through a link or out of the tree
    Gone,      // it existed and went meanwhile (a process's /proc folder, a stale share)
    Resource,  // the machine ran short: descriptors, memory, threads
    InUse,     // another writer holds it (a list that another run is writing)
};

struct Error {
    int number = 0;           // the system's own number (errno); 0 for the other kinds
    std::string description;  // what went wrong (UTF-8)
    ErrorKind kind = ErrorKind::System;
    SystemCause cause = SystemCause::Other;  // for a system error

    bool Is(SystemCause c) const { return kind == ErrorKind::System && cause == c; }
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::move(value)) {}
    Result(Error error) : m_v(std::move(error)) {}
    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_v); }
    const T& value() const { return std::get<0>(m_v); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}
    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

// Running out of memory, as a system error (os::ErrorFromNumber makes the
// others, from the system's numbers).
Error OutOfMemoryError();
// A damaged or foreign input, and a bound reached.
Error FormatError(std::string description);
Error LimitError(std::string description);

// What was thrown, as an Error: std::bad_alloc is OutOfMemoryError, a
// std::system_error its number (a Resource when it says so: no thread could
// start), anything else its text. Only where a thread's work ends (a
// worker's body, the run) does an exception become an Error, and only here.
Error ErrorOfException(const std::exception_ptr& thrown);

}  // namespace kelvane
