#include "os/worker_resources.h"

#include <windows.h>

#include <bit>

namespace kelvane::os {

unsigned UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::popcount(uint64_t(process)));
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? unsigned(info.dwNumberOfProcessors) : 1;
}

// The memory the system can still give: the commit limit left to this
// process, or the physical memory free where that is lower.
uint64_t AddressSpaceLeft() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return UINT64_MAX;
    return status.ullAvailVirtual < status.ullAvailPageFile ? status.ullAvailVirtual
                                                            : status.ullAvailPageFile;
}

// The process heap has no padding to give up.
void GrowHeapsByWhatIsAsked() {}

// Windows keeps no cheap count of the threads ready to run: a machine of
// more than one processor is taken to have one to spare.
bool ProcessorToSpare() {
    static const bool spare = UsableProcessors() > 1;
    return spare;
}

// Handles belong to the process alone.
bool TakeOwnDescriptorTable() { return false; }

}  // namespace kelvane::os
