#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace tolvex::jet {

// Registers the Jet expression functions that this system's SQL uses, with Jet's meaning:
// Len (characters), StrConv (128: to the Korean code page's bytes, 64: back), LeftB (bytes).
bool registerJetFunctions(sqlite3* db);

// The conversions behind StrConv, as Windows makes them: a character the code page lacks
// becomes "?"; a lead byte cut off from its second byte is dropped.
std::string unicodeToAnsi(std::string_view utf8);
std::string ansiToUnicode(std::string_view cp949);

} // namespace tolvex::jet
