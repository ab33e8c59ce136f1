#pragma once
// The configuration folder pointed at a temporary folder for one test, so
// that no test ever touches the real ~/.config.
#include <cstdlib>
#include <string>

#include "support/temp_tree.h"

namespace kelvane::test {

// Sets XDG_CONFIG_HOME to a temporary folder for the scope.
class ScopedConfigHome {
public:
    ScopedConfigHome() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old, m_had = true;
        ::setenv("XDG_CONFIG_HOME", m_folder.Root().c_str(), 1);
    }
    ~ScopedConfigHome() {
        if (m_had)
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    const std::string& path() const { return m_folder.Root(); }
    std::string StoreFile() const { return m_folder.Path("kelvane/settings.ini"); }

private:
    TempTree m_folder;
    std::string m_old;
    bool m_had = false;
};

}  // namespace kelvane::test
