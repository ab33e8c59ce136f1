#include "engine/time_symbol_file_name.h"

#include "text/calendar.h"
#include "text/date_text.h"

namespace kelvane {

std::string TimeSymbolFileName(const std::string& fileName, const text::SystemTime& moment) {
    if (fileName.empty()) return {};
    const auto slash = fileName.rfind('/');
    const std::size_t p = slash == std::string::npos ? 0 : slash + 1;
    return fileName.substr(0, p) + text::FormatDateTime(fileName.substr(p), moment);
}

}  // namespace kelvane
