#include "platform/date_text.h"

namespace kelvane::platform {

// FIXME: the date texts land with the platform time work.
std::optional<SystemTime> ParseDate(std::string_view) { return std::nullopt; }
std::string GeneralDateText(const SystemTime&) { return {}; }
std::string FormatDateTime(std::string_view, const SystemTime&) { return {}; }

}  // namespace kelvane::platform
