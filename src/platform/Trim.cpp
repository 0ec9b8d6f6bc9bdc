/*
 * Trims the given characters from both ends; trimmed copies trimmedView's result.
 */
#include "platform/Trim.h"

namespace tolvex {

std::string_view trimmedView(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    // No character outside the set, as in an empty text, gives empty.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string trimmed(std::string_view text, std::string_view characters) {
    return std::string(trimmedView(text, characters));
}

} // namespace tolvex
