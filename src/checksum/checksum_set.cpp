#include "checksum/checksum_set.h"

namespace kelvane {

bool ChecksumSet::Add(ChecksumKind kind) {
    m_present[std::size_t(kind)] = true;
    return true;
}

bool ChecksumSet::Empty() const {
    for (bool p : m_present)
        if (p) return false;
    return true;
}

// FIXME: the calculators land with the checksum work.
void ChecksumSet::ComputeFile(const std::string&, const platform::DirEntry&,
                              ChecksumTexts& out) const {
    out = {};
}

}  // namespace kelvane
