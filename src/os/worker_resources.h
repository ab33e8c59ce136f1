#pragma once
// What a pool of worker threads may take from the system: how many
// processors it can run on, how much address space is left for them, and a
// descriptor table of a worker's own.
#include <cstdint>
#include <string_view>

namespace kelvane::os {

// The processors this process may run on: those of its CPU affinity mask
// (taskset, a container's cpuset), fewer when a CPU quota of its control
// group (cgroup v2 cpu.max, here or in a parent group) allows less than that
// much time. At least 1.
unsigned UsableProcessors();

// The processors a cgroup v2 cpu.max text ("QUOTA PERIOD", "max PERIOD")
// allows, rounded up; 0 for no limit or a text that is not one.
unsigned ProcessorsOfCpuMax(std::string_view cpuMax);

// The address space this process may still map under its limits (ulimit -v,
// and ulimit -d, which counts thread stacks and heap), counted from what it
// maps now; UINT64_MAX when neither is set.
uint64_t AddressSpaceLeft();

// Called by a worker thread before it opens any descriptor: from here on the
// thread has its own descriptor table (a copy of the process's), so that its
// opens and closes do not contend with the other threads' for the one
// process-wide table. Descriptors the thread opens afterwards are its own
// alone, and those other threads open later it does not see. Where the
// system does not allow it, nothing changes (false).
bool TakeOwnDescriptorTable();

// Called before a pool's workers start: the allocator grows each thread's
// heap by what is asked, without its default padding of 128 KiB a growth
// (with a dozen workers each holding a padded heap, a run's peak was a
// quarter higher). Where the system has no such setting, nothing changes.
void GrowHeapsByWhatIsAsked();

// Whether the machine has a processor to spare now: fewer threads ready to
// run, every process's counted, than processors online. A thread that waits
// for another's short step spins only then; on a full machine its spin
// would take the time of the very thread it waits for. Asked of the system
// at most every few milliseconds; any thread.
bool ProcessorToSpare();

// The threads ready to run in a /proc/loadavg text ("0.5 0.4 0.3 3/291
// 1234"); 0 for a text that is not one.
unsigned RunnableOfLoadAverage(std::string_view text);

}  // namespace kelvane::os
