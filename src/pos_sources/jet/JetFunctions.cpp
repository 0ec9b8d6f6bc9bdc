/*
 * Gives SQLite the Jet functions Len, LeftB and StrConv as scalar functions. They count characters
 * as UTF-16 units and convert between UTF-8 and the Korean code page (cp949) as Windows would.
 * Text arrives as UTF-8 and byte strings as blobs. Each function handles NULL arguments before
 * converting and reports Jet's error texts through sqlite3_result_error. unicodeToAnsi and
 * ansiToUnicode try the whole string first and then fall back to one character at a time, putting
 * "?" where a character won't convert.
 */
#include "pos_sources/jet/JetFunctions.h"

#include "platform/CodePage.h"

#include <sqlite3.h>

namespace tolvex::jet {

namespace {

constexpr int kFromUnicode = 128; // vbFromUnicode
constexpr int kUnicode = 64;      // vbUnicode

// The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
// 11110xxx is 4. A continuation or invalid byte counts as 1, so every scan still advances.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Length in UTF-16 code units, which is what Jet counts as characters.
long long utf16Units(std::string_view utf8) {
    long long units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = utf8Length(static_cast<unsigned char>(utf8[i]));
        // A four-byte sequence lies outside the BMP and takes a surrogate pair. Example: "a"
        // followed by an emoji is 1 + 2 = 3 units.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

std::string_view textOf(sqlite3_value* v) {
    // sqlite3_value_text is called before sqlite3_value_bytes so the byte count is that of the
    // UTF-8 form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

std::string_view blobOf(sqlite3_value* v) {
    const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// An empty value must not go out as a null pointer, which SQLite takes for NULL.
void resultBlob(sqlite3_context* ctx, std::string_view bytes) {
    sqlite3_result_blob64(ctx, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void resultText(sqlite3_context* ctx, std::string_view text) {
    sqlite3_result_text64(ctx, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

void invalidCall(sqlite3_context* ctx) {
    sqlite3_result_error(ctx, "Invalid procedure call or argument", -1);
}

void invalidNull(sqlite3_context* ctx) {
    sqlite3_result_error(ctx, "Invalid use of Null", -1);
}

void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
        return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]) / 2);
    sqlite3_result_int64(ctx, utf16Units(textOf(argv[0])));
}

// LeftB on a byte string cuts bytes; on text it cuts the two-byte characters Jet keeps.
void leftBFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return invalidNull(ctx);
    // The count is checked before the string, so a NULL or negative count fails even when the
    // string is NULL.
    sqlite3_int64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return invalidCall(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        std::string_view bytes = blobOf(argv[0]);
        std::size_t keep = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(n));
        return resultBlob(ctx, bytes.substr(0, keep));
    }
    std::string_view text = textOf(argv[0]);
    // On text, n bytes are n / 2 UTF-16 units, rounded down. A four-byte character needs two units
    // and is dropped whole if only one remains. Example: LeftB("abc", 5) keeps 2 units, "ab".
    long long units = n / 2;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = utf8Length(static_cast<unsigned char>(text[i]));
        long long need = len == 4 ? 2 : 1;
        if (units < need)
            break;
        units -= need;
        i += len;
    }
    // i can pass the end when a last lead byte promises more bytes than remain; min keeps the cut
    // inside the text.
    resultText(ctx, text.substr(0, std::min(i, text.size())));
}

void strConvFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return invalidNull(ctx);
    sqlite3_int64 conversion = sqlite3_value_int64(argv[1]);
    // Only the two conversion codes are accepted. Any other code is Jet's invalid-call error, even
    // when the string is NULL.
    if (conversion != kFromUnicode && conversion != kUnicode)
        return invalidCall(ctx);
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (conversion == kFromUnicode) {
        // A byte string given here is read as the UTF-16 text it holds.
        std::string text;
        if (type == SQLITE_BLOB) {
            // Bytes that are not valid UTF-16LE give an empty string rather than an error.
            auto utf8 = convertEncoding(blobOf(argv[0]), "UTF-16LE", "UTF-8");
            text = utf8 ? *utf8 : std::string();
        } else {
            text = std::string(textOf(argv[0]));
        }
        std::string bytes = unicodeToAnsi(text);
        // The code-page bytes go out as a blob, so SQLite keeps them as bytes rather than as text.
        return resultBlob(ctx, bytes);
    }
    // Text given here is taken as the bytes it holds in Jet, two per character.
    std::string bytes;
    if (type == SQLITE_BLOB) {
        bytes = std::string(blobOf(argv[0]));
    } else {
        auto utf16 = convertEncoding(textOf(argv[0]), "UTF-8", "UTF-16LE");
        bytes = utf16 ? *utf16 : std::string();
    }
    resultText(ctx, ansiToUnicode(bytes));
}

} // namespace

std::string unicodeToAnsi(std::string_view utf8) {
    // The whole string converts in one call when every character has a cp949 form. Otherwise each
    // UTF-8 sequence converts alone, and min keeps a truncated last sequence inside the input.
    if (auto whole = utf8ToCp949(utf8))
        return *whole;
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = std::min(utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        auto one = utf8ToCp949(utf8.substr(i, n));
        out += one ? *one : std::string("?");
        i += n;
    }
    return out;
}

std::string ansiToUnicode(std::string_view bytes) {
    if (auto whole = cp949ToUtf8(bytes))
        return *whole;
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // Bytes below 0x80 are taken as ASCII; any other byte is taken as the lead of a two-byte
        // pair.
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size())
            break; // a lead byte whose second byte was cut off
        auto one = cp949ToUtf8(bytes.substr(i, 2));
        // A pair that won't convert becomes one "?", and both of its bytes are consumed.
        out += one ? *one : std::string("?");
        i += 2;
    }
    return out;
}

bool registerJetFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // All three must register. && stops at the first failure, leaving any earlier ones registered.
    // SQLite matches function names without regard to ASCII case, so len also answers Len.
    return sqlite3_create_function_v2(db, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "LeftB", 2, flags, nullptr, leftBFunction, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "StrConv", 2, flags, nullptr, strConvFunction, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

} // namespace tolvex::jet
