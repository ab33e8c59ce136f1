#pragma once
// File type names from the desktop's MIME database (shared-mime-info through
// GIO), in the user's language as the file manager shows them.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/read_shortage.h"
#include "os/walk_base.h"

namespace kelvane::os {

// The description of the type that the file name suggests (by its globs, the
// way the Windows shell goes by extension); for a directory the folder
// type's, for a FIFO, device or socket that of its kind (mode is st_mode, 0
// when unknown: the name decides). When the name leaves the type open and
// fullPath names a regular file, its first bytes decide, as in the file
// manager. Empty when the database gives nothing.
// Thread-safe with a TypeDescriptions per thread.
class TypeDescriptions;
std::string FileTypeDescription(std::string_view fileName, uint32_t mode, bool isDirectory,
                                std::string_view fullPath, TypeDescriptions& descriptions);

// The descriptions of the types met in a run, so that each is read once from
// the database (which GIO keeps behind one lock, and reads from XML), and the
// types guessed from names that only their extension decides, so that the
// lock is taken once per extension. One per worker and run.
class TypeDescriptions {
public:
    std::string Of(const char* contentType);

    struct Guess {
        std::string type;
        bool uncertain = false;
        // The name's part from its first "." when that alone decides the
        // guess (ExtensionDecides), else empty.
        std::string key;
    };
    // The type the database guesses from the name alone.
    Guess OfName(const std::string& name);
    // GIO's type for name with these first bytes, where the name's extension
    // key fits several types and the magic rules gave sniffed (weighty: by a
    // rule of priority 80 or more): asked once per key and outcome.
    const std::string& TieBroken(const std::string& key, const std::string& sniffed, bool weighty,
                                 const std::string& name, std::string_view data);

    // The calling thread's hold on the walk's top, beneath which a file's
    // first bytes are read (null: by its path).
    WalkBase* tree = nullptr;
    // A file's first bytes that could not be read for want of descriptors
    // or memory (the row then fails the run).
    ReadShortage shortage;

private:
    std::unordered_map<std::string, std::string> m_texts;
    std::unordered_map<std::string, Guess> m_byExtension;
    std::unordered_map<std::string, std::string> m_tieBroken;
};

// Whether the database's guess from this name depends only on its part from
// the first "." on: no glob of the database other than "*." ones matches it
// (README*, makefile, pom.xml, *~ ...), and the database's globs could be
// read. Exposed for tests.
bool ExtensionDecides(std::string_view name);

}  // namespace kelvane::os
