#pragma once
// The checksums of a row's file taken from the checksum memory
// (cache/checksum_memory.h) when the file is provably the one hashed before,
// computed from its bytes otherwise, and then remembered.
#include <span>

#include "cache/checksum_memory.h"
#include "checksum/checksum_batch.h"
#include "checksum/checksum_set.h"

namespace kelvane {

// out[i] = what batch.Compute gives for files[i], reading only the files
// whose checksums are not remembered (for a file remembered with some of the
// kinds, only the others are computed). A file is remembered when its
// identity did not change while it was read and every kind of set came out.
// Symbolic links and the entries that are no regular file are always
// computed. Fails as batch.Compute does, when the machine ran short. Any
// thread, several at once, each with its own buffer.
Result<void> ComputeRemembering(const ChecksumSet& set, const ChecksumBatch& batch,
                                ChecksumMemory& memory, std::span<const BatchFile> files,
                                std::span<ChecksumTexts> out, ChecksumBuffer& buffer);

}  // namespace kelvane
