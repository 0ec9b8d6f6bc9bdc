/*
 * Converts between box text and values. readNumber trims blanks, then copies the sign, digits and
 * point into a plain string while checking the separators. It parses that string with from_chars,
 * as an integer first and otherwise as a double. formatCount groups digits by three, and dayText
 * prints a date the way the queries compare it.
 */
#include "upload/queries/NumberText.h"

#include <charconv>
#include <cstdio>

namespace tolvex::upload {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<FieldValue> readNumber(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    std::string_view s = text.substr(b, e - b);

    std::string plain; // sign, digits and "." only
    std::size_t i = 0;
    // A "+" is dropped rather than copied, since from_chars rejects a leading plus.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            plain += '-';
        ++i;
    }
    std::size_t intDigits = 0, fracDigits = 0;
    // A thousands separator stands only between digits of the whole part.
    for (; i < s.size() && (isDigit(s[i]) || s[i] == ','); ++i) {
        if (s[i] == ',') {
            // A comma needs a digit on each side: ",5", "1," and "1,,2" give nullopt. Groups need
            // not be three digits long, so "12,34" reads 1234.
            if (intDigits == 0 || i + 1 >= s.size() || !isDigit(s[i + 1]))
                return std::nullopt;
            continue;
        }
        plain += s[i];
        ++intDigits;
    }
    bool decimal = false;
    if (i < s.size() && s[i] == '.') {
        decimal = true;
        plain += '.';
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            plain += s[i];
            ++fracDigits;
        }
    }
    // Leftover characters, or no digit at all ("-" or "."), mean no number; "5." and ".5" both
    // pass.
    if (i != s.size() || intDigits + fracDigits == 0)
        return std::nullopt;

    if (!decimal) {
        std::int64_t whole = 0;
        const char* first = plain.data();
        const char* last = plain.data() + plain.size();
        auto [ptr, ec] = std::from_chars(first, last, whole);
        // A whole number too large for 64 bits fails here and falls through to be read as a
        // double.
        if (ec == std::errc() && ptr == last)
            return FieldValue{whole};
    }
    // from_chars, unlike strtod, does not follow the process locale that the toolkit sets.
    double real = 0;
    const char* last = plain.data() + plain.size();
    auto [ptr, ec] = std::from_chars(plain.data(), last, real);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return FieldValue{real};
}

std::string formatCount(std::int64_t count) {
    // Negating the smallest int64 would overflow, so the magnitude is built in unsigned as
    // -(count+1)+1; for -1 that is 0+1 = 1.
    std::string digits = std::to_string(count < 0 ? -(count + 1) + std::uint64_t{1}
                                                  : static_cast<std::uint64_t>(count));
    std::string grouped;
    // Length of the first group: 1234567 has 7 digits, 7 % 3 = 1, giving "1" then ",234" and
    // ",567".
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3)
        grouped.append(",").append(digits, i, 3);
    return count < 0 ? "-" + grouped : grouped;
}

std::string dayText(const std::chrono::year_month_day& day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

} // namespace tolvex::upload
