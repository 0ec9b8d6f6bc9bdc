#pragma once

#include "core/FieldValue.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::upload {

// A box's text read as a number in the system's number format: blanks around it, an optional
// sign, digits with "," as the thousands separator and "." as the decimal separator. A whole
// number that fits answers an integer, anything else a real number; no number answers nullopt.
std::optional<FieldValue> readNumber(std::string_view text);

// A count with thousands separators and no decimals ("#,##0"): 1234 gives "1,234".
std::string formatCount(std::int64_t count);

// The day as the queries compare it: "yyyy-mm-dd".
std::string dayText(const std::chrono::year_month_day& day);

} // namespace tolvex::upload
