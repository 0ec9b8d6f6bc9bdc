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

// What the error log writes in place of a secret.
inline constexpr std::string_view kLogMask = "****";

// The context with every Password= and PWD= value masked: to the end of a braced or quoted
// value, or a registered secret that holds ";" or "}" itself, else to the next ";".
std::string maskPasswords(const std::string& context);

// The fields of an error log line as written: the context with its password values and every
// registered secret masked, any other text with every registered secret masked.
std::string maskedLogContext(const std::string& context);
std::string maskedLogText(const std::string& text);

} // namespace tolvex
