#pragma once
// Errors of the system's calls. The system's own number is read here alone
// and turned into a cause (core/result.h) that the layers above decide by.
#include "core/result.h"

namespace kelvane::os {

// The error of the system's number (errno here), with its text and cause.
Error ErrorFromNumber(int number);
// The cause of a C library's error number, on every system.
SystemCause CauseOfNumber(int number);
// The error of the last failed call on this thread.
Error LastError();

}  // namespace kelvane::os
