#pragma once

#include <string>
#include <string_view>

namespace tolvex {

// Spaces only: the trim the settings and the windows' boxes have always used.
inline constexpr std::string_view kSpaces = " ";
// Spaces and tabs: the blanks between the parts of a line.
inline constexpr std::string_view kBlanks = " \t";
// Spaces, tabs and line ends: for texts read from files.
inline constexpr std::string_view kWhiteSpace = " \t\r\n";

// The text without the given characters at either end.
std::string_view trimmedView(std::string_view text, std::string_view characters = kSpaces);
std::string trimmed(std::string_view text, std::string_view characters = kSpaces);

} // namespace tolvex
