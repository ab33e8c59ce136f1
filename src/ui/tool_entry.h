#pragma once
// The registered tool as the dialogs edit it.
#include "settings/tool_entry.h"

namespace kelvane::ui {
using kelvane::ToolEntry;
}  // namespace kelvane::ui
