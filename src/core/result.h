#pragma once
// Result of a platform call: a value, or the error number and the system's
// text for it. No exception crosses a layer.
#include <string>
#include <utility>
#include <variant>

namespace kelvane {

struct Error {
    int number = 0;           // errno, or a small number of our own
    std::string description;  // the system's text for it (UTF-8)
};

template <typename T>
class Result {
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

// Error from the current errno.
Error LastError();
Error ErrorFromNumber(int number);

}  // namespace kelvane
