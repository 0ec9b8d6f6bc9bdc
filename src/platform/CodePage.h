#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

// Korean ANSI code page of the original platform. Text inside the program is UTF-8.
inline constexpr const char* kKoreanCodePage = "CP949";

bool isValidUtf8(std::string_view text);

// Converts between encodings with iconv; nullopt when the input does not convert.
std::optional<std::string> convertEncoding(std::string_view text, const char* from, const char* to);

std::optional<std::string> cp949ToUtf8(std::string_view bytes);
std::optional<std::string> utf8ToCp949(std::string_view text);

// Text from a store that may predate UTF-8: UTF-8 when it has a byte-order mark or cannot be
// CP949; CP949 when it cannot be UTF-8; when it can be both, the reading that gives more Korean
// syllables (CP949 only when strictly more).
std::string decodeLegacyText(std::string_view bytes);

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace tolvex
