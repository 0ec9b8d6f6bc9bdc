#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace tolvex {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > text.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Opening a converter costs more than converting a name with it, so each thread keeps the
// few it used last (an iconv_t is not to be shared between threads). A converter is put back
// in its first state before each use.
class Converters {
public:
    Converters() = default;
    ~Converters() {
        for (const Entry& e : entries_)
            iconv_close(e.cd);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    iconv_t get(const char* from, const char* to) {
        for (const Entry& e : entries_)
            if (e.from == from && e.to == to) {
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        iconv_t cd = iconv_open(to, from);
        if (cd == kNoConverter)
            return cd;
        // Encoding names can come from files: the oldest converter makes room.
        if (entries_.size() == kKept) {
            iconv_close(entries_.front().cd);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({from, to, cd});
        return cd;
    }

private:
    static constexpr std::size_t kKept = 8;
    struct Entry {
        std::string from;
        std::string to;
        iconv_t cd;
    };
    std::vector<Entry> entries_;
};

} // namespace

std::optional<std::string> convertEncoding(std::string_view text, const char* from,
                                           const char* to) {
    thread_local Converters converters;
    iconv_t cd = converters.get(from, to);
    if (cd == kNoConverter)
        return std::nullopt;
    std::string out;
    out.resize(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        done = out.size() - outLeft;
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            ok = false;
            break;
        }
    }
    if (ok) {
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            ok = false;
        done = out.size() - outLeft;
    }
    if (!ok)
        return std::nullopt;
    out.resize(done);
    return out;
}

std::optional<std::string> cp949ToUtf8(std::string_view bytes) {
    return convertEncoding(bytes, kKoreanCodePage, "UTF-8");
}

std::optional<std::string> utf8ToCp949(std::string_view text) {
    return convertEncoding(text, "UTF-8", kKoreanCodePage);
}

namespace {

// Hangul syllables of the Korean national set, the ones Korean text is written with; the
// code page's extension syllables are rare in real text and are not counted.
std::size_t commonHangulInCp949(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80 || i + 1 >= bytes.size()) {
            ++i;
            continue;
        }
        auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1 && trail <= 0xFE)
            ++count;
        i += 2;
    }
    return count;
}

// Hangul and CJK characters in valid UTF-8.
std::size_t koreanInUtf8(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (len == 3 && i + 2 < text.size()) {
            char32_t cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            if ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) ||
                (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0x4E00 && cp <= 0x9FFF))
                ++count;
        }
        i += len;
    }
    return count;
}

} // namespace

std::string decodeLegacyText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes);
    // Plain ASCII reads the same both ways; the code page's converter stays unloaded for it.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    const bool utf8 = isValidUtf8(bytes);
    auto korean = cp949ToUtf8(bytes);
    if (!korean)
        return std::string(bytes);
    if (!utf8)
        return *korean;
    // Both readings are possible: Korean syllables in the code page often form valid UTF-8
    // of Latin letters and signs ("짱" is C2 AF, UTF-8 for "¯"), while UTF-8 Korean rarely
    // reads as the code page at all. The reading with more Korean text wins; a tie stays UTF-8.
    return commonHangulInCp949(bytes) > koreanInUtf8(bytes) ? *korean : std::string(bytes);
}

std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

} // namespace tolvex
