#pragma once

#include <string>

namespace tolvex {

// The protected form of a stored password (WINCLASS, MDBPASSWORD). The empty text stays
// empty. When no protection key can be had the password is not kept: the empty text and
// one log line.
std::string ProtectTextForStore(const std::string& plain, const std::string& context);

// The text behind a stored value: a value stored before protection existed is returned as
// stored; a protected value that cannot be opened here (copied from another computer,
// altered) reads as the empty text and writes one log line.
std::string UnprotectStoredText(const std::string& stored, const std::string& context);

// Product B's MDB password, for the windows that save it and the code that reads it.
inline std::string ProtectMdbPassword(const std::string& plain) {
    return ProtectTextForStore(plain, "MDBPASSWORD");
}
inline std::string UnprotectMdbPassword(const std::string& stored) {
    return UnprotectStoredText(stored, "MDBPASSWORD");
}

} // namespace tolvex
