#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

// The passwords this process was given (sign-in, POS databases), kept for the error log so
// that it can leave them out of every line in every form they may take there. Held in memory
// only, like the passwords themselves.
void registerLogSecret(const std::string& secret);
void clearLogSecretsForTesting();

// The forms a secret may take in a text about it: as typed, XML-escaped (also twice),
// percent-encoded, braced as an ODBC value, and the pieces a parser makes of it by cutting
// at ";" or "}".
std::vector<std::string> secretForms(const std::string& secret);

// The text with every registered secret, in any of its forms, replaced by mask where it
// stands as a value: after "=", inside quotes, braces or an element, or as the whole text.
// A secret that could not be an ordinary word (it holds a character other than letters,
// digits and blanks) is masked wherever it stands; a plain word is left alone in running
// text, so that masking it there does not tell what it is.
std::string maskLogSecrets(std::string_view text, std::string_view mask);

// The length of the longest registered secret (as typed or braced) that starts at text[pos]
// and ends at the end of the text or at a ";", or 0: the extent of a connection string's
// password value that holds the separators itself.
std::size_t registeredValueLength(std::string_view text, std::size_t pos);

} // namespace tolvex
