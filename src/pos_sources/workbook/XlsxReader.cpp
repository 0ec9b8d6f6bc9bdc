#include "pos_sources/workbook/XlsxReader.h"

#include <orcus/sax_parser.hpp>
#include <zlib.h>

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::workbook {

namespace {

// What one part may unpack to: a sheet of Excel's 1,048,576 rows of a member export's width
// stays inside (as Excel writes it, about 350 MB at 8 columns, 640 MB at 16). A part is held
// whole while it is parsed; the reader's address-space limit bounds what it takes. What the
// package may hold, and what one read may unpack in all, as parts may share packed bytes.
constexpr std::uint64_t kMaxPartBytes = std::uint64_t(768) << 20;
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t(128) << 20;
constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t(2) << 30;
// Deflate packs at most about 1:1032; a part that claims more is a lie, refused unpacked.
constexpr std::uint64_t kMaxDeflateRatio = 1100;
// Past the old per-part bound, a part must pack as sheets do (about 10:1), not as a bomb does.
constexpr std::uint64_t kLargePartBytes = std::uint64_t(256) << 20;
constexpr std::uint64_t kMaxLargePartRatio = 100;
// Parsing reports progress per this many elements, unpacking per this many bytes.
constexpr std::uint32_t kProgressElements = 1u << 16;
constexpr std::size_t kUnpackStep = std::size_t(1) << 20;

// The attributes a handler wants, by local name; the others are passed over. The values keep
// their storage from element to element.
template <std::size_t N> class WantedAttributes {
public:
    explicit WantedAttributes(std::array<std::string_view, N> names) : names_(names) {}
    void attribute(const orcus::sax::parser_attribute& attr) {
        for (std::size_t i = 0; i < N; ++i)
            if (attr.name == names_[i]) {
                values_[i].assign(attr.value);
                present_[i] = true;
            }
    }
    const std::string* get(std::size_t i) const { return present_[i] ? &values_[i] : nullptr; }
    void clear() { present_.fill(false); }

private:
    std::array<std::string_view, N> names_;
    std::array<std::string, N> values_;
    std::array<bool, N> present_{};
};

// Base of the part readers: the parser's other calls are of no interest.
template <std::size_t N> struct PartHandler {
    WantedAttributes<N> attributes;
    explicit PartHandler(std::array<std::string_view, N> names) : attributes(names) {}
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) { attributes.clear(); }
    void end_declaration(std::string_view) { attributes.clear(); }
    void attribute(const orcus::sax::parser_attribute& attr) { attributes.attribute(attr); }
};

// A part's handler as the parser sees it: reports progress as the elements go by, and
// follows the nesting, so that a part whose root element never ends is known as cut short.
template <typename Handler> class Parse {
public:
    explicit Parse(Handler& handler) : handler_(handler) {}
    void doctype(const orcus::sax::doctype_declaration& d) { handler_.doctype(d); }
    void start_declaration(std::string_view d) { handler_.start_declaration(d); }
    void end_declaration(std::string_view d) { handler_.end_declaration(d); }
    void attribute(const orcus::sax::parser_attribute& a) { handler_.attribute(a); }
    void characters(std::string_view text, bool transient) { handler_.characters(text, transient); }
    void start_element(const orcus::sax::parser_element& e) {
        if (depth_ == 0 && rootEnded_)
            throw WorkbookReadError("a second root element");
        ++depth_;
        if (++elements_ % kProgressElements == 0)
            reportCellProgress();
        handler_.start_element(e);
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (depth_ == 0)
            throw WorkbookReadError("an end tag without its start");
        if (--depth_ == 0)
            rootEnded_ = true;
        handler_.end_element(e);
    }
    bool whole() const { return rootEnded_ && depth_ == 0; }

private:
    Handler& handler_;
    std::size_t depth_ = 0;
    std::uint32_t elements_ = 0;
    bool rootEnded_ = false;
};

template <typename Handler> void parsePart(std::string_view xml, Handler& handler) {
    if (xml.empty())
        return;
    // The parser looks past the end of a part that is cut short (found by fuzzing); whole XML
    // ends with the '>' of its root's end tag.
    std::size_t last = xml.size();
    while (last > 0 && std::isspace(static_cast<unsigned char>(xml[last - 1])))
        --last;
    if (last == 0 || xml[last - 1] != '>')
        throw WorkbookReadError("part cut short");
    Parse<Handler> parse(handler);
    orcus::sax_parser<Parse<Handler>> parser(xml.data(), xml.size(), parse);
    parser.parse();
    reportCellProgress();
    if (!parse.whole())
        throw WorkbookReadError("part cut short");
}

struct Relationship {
    std::string type;
    std::string target; // part name, resolved
};

// "/xl/x.xml" or "x.xml" relative to the folder "xl/", "." and ".." resolved.
std::string resolvePart(const std::string& folder, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string folderOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsPartOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + name + ".rels";
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isTrue(const std::string* value) {
    return value && (*value == "1" || *value == "true");
}

std::uint32_t le(std::string_view d, std::size_t at, int bytes) {
    std::uint32_t n = 0;
    for (int i = bytes - 1; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return n;
}

// A part's bytes as unpacked, not cleared first (a part that claims more than it holds
// costs no more than it holds), with a zero after them that stays outside the part.
class PartBytes {
public:
    PartBytes() = default;
    explicit PartBytes(std::size_t size) : data_(new char[size + 1]), size_(size) {}
    char* data() { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// The package's parts, found through its central directory and unpacked with zlib: each
// part's unpacked length and CRC-32 must be what the directory says, and no name may come
// twice (readers that take different entries of one name see different workbooks). Part
// names compare case-insensitively in ASCII, as Open Packaging has them.
class Package {
public:
    explicit Package(std::string_view zip) : zip_(zip) { readDirectory(); }

    // The part's bytes, or none when the package has no such part.
    PartBytes part(const std::string& name) {
        auto found = entries_.find(keyOf(name));
        if (found == entries_.end())
            return {};
        const Entry& entry = found->second;
        if (!xlsxPartWithinBounds(entry.packed, entry.size))
            throw WorkbookReadError("part too large");
        unpacked_ += entry.size;
        if (unpacked_ > kMaxUnpackedBytes)
            throw WorkbookReadError("package too large");
        return unpack(entry);
    }

    // A part a relationship names: its absence is damage, not an empty part.
    PartBytes requiredPart(const std::string& name) {
        if (entries_.find(keyOf(name)) == entries_.end())
            damaged("a named part is missing");
        return part(name);
    }

private:
    struct Entry {
        std::uint32_t packed = 0;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        std::uint32_t offset = 0; // of the local header
        std::uint16_t method = 0;
        std::string_view name; // as the directory spells it
    };

    static std::string keyOf(std::string_view name) {
        std::string key(name);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return key;
    }

    [[noreturn]] static void damaged(const char* what) { throw WorkbookReadError(what); }

    void readDirectory() {
        constexpr std::size_t kEndRecord = 22;
        if (zip_.size() < kEndRecord)
            damaged("no zip package");
        std::size_t end = zip_.size() - kEndRecord;
        const std::size_t lowest = end > 65535 ? end - 65535 : 0;
        while (le(zip_, end, 4) != 0x06054b50) {
            if (end == lowest)
                damaged("no zip package");
            --end;
        }
        std::size_t at = le(zip_, end + 16, 4);
        const std::size_t count = le(zip_, end + 10, 2);
        for (std::size_t i = 0; i < count; ++i) {
            if (at > zip_.size() || zip_.size() - at < 46 || le(zip_, at, 4) != 0x02014b50)
                damaged("central directory damaged");
            const std::size_t nameLength = le(zip_, at + 28, 2);
            const std::size_t length =
                46 + nameLength + le(zip_, at + 30, 2) + le(zip_, at + 32, 2);
            if (zip_.size() - at < length)
                damaged("central directory damaged");
            Entry entry;
            entry.method = static_cast<std::uint16_t>(le(zip_, at + 10, 2));
            entry.crc = le(zip_, at + 16, 4);
            entry.packed = le(zip_, at + 20, 4);
            entry.size = le(zip_, at + 24, 4);
            entry.offset = le(zip_, at + 42, 4);
            // Encrypted parts are no workbook we read; 64-bit sizes (0xFFFFFFFF here) are past
            // any bound anyway.
            if ((le(zip_, at + 8, 2) & 1) != 0 || entry.size == 0xFFFFFFFFu ||
                entry.packed == 0xFFFFFFFFu || entry.offset == 0xFFFFFFFFu)
                damaged("part not readable");
            entry.name = zip_.substr(at + 46, nameLength);
            if (!entries_.emplace(keyOf(entry.name), entry).second)
                damaged("a part named twice");
            at += length;
        }
    }

    PartBytes unpack(const Entry& entry) {
        // The local header names the part again; its sizes may wait in a descriptor after the
        // data, so the directory's are the ones that count.
        const std::size_t at = entry.offset;
        if (at > zip_.size() || zip_.size() - at < 30 || le(zip_, at, 4) != 0x04034b50)
            damaged("part header damaged");
        const std::size_t nameLength = le(zip_, at + 26, 2);
        const std::size_t start = at + 30 + nameLength + le(zip_, at + 28, 2);
        if (start > zip_.size() || zip_.substr(at + 30, nameLength) != entry.name ||
            zip_.size() - start < entry.packed)
            damaged("part header damaged");
        const std::string_view packed = zip_.substr(start, entry.packed);
        PartBytes bytes(entry.size);
        std::size_t done = 0;
        std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
        if (entry.method == 0) {
            if (entry.packed != entry.size)
                damaged("part length wrong");
            while (done < entry.size) {
                const std::size_t step = std::min<std::size_t>(kUnpackStep, entry.size - done);
                std::memcpy(bytes.data() + done, packed.data() + done, step);
                crc = static_cast<std::uint32_t>(
                    ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), uInt(step)));
                done += step;
                reportCellProgress();
            }
        } else if (entry.method == 8) {
            done = inflatePart(packed, bytes, entry.size, crc);
        } else {
            damaged("part packed in an unknown way");
        }
        if (done != entry.size || crc != entry.crc)
            damaged("part damaged");
        bytes.data()[entry.size] = 0;
        return bytes;
    }

    // Unpacks into room for one byte more than the directory says, so that a part that holds
    // more is seen; answers the length unpacked.
    static std::size_t inflatePart(std::string_view packed, PartBytes& bytes, std::size_t size,
                                   std::uint32_t& crc) {
        z_stream stream{};
        if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
        struct End {
            z_stream& stream;
            ~End() { ::inflateEnd(&stream); }
        } end{stream};
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        stream.avail_in = static_cast<uInt>(packed.size());
        std::size_t done = 0;
        for (;;) {
            const std::size_t room = std::min(kUnpackStep, size + 1 - done);
            stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + done);
            stream.avail_out = static_cast<uInt>(room);
            const int result = ::inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = room - stream.avail_out;
            crc = static_cast<std::uint32_t>(
                ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), uInt(produced)));
            done += produced;
            reportCellProgress();
            if (done > size)
                damaged("part longer than its entry says");
            if (result == Z_STREAM_END)
                return done;
            if (result != Z_OK)
                damaged("part damaged");
        }
    }

    std::string_view zip_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t unpacked_ = 0;
};

struct RelsHandler : PartHandler<4> {
    RelsHandler() : PartHandler({"Id", "Type", "Target", "TargetMode"}) {}
    std::string folder;
    std::map<std::string, Relationship> byId;
    void start_element(const orcus::sax::parser_element& e) {
        const auto* id = attributes.get(0);
        const auto* type = attributes.get(1);
        const auto* target = attributes.get(2);
        const auto* mode = attributes.get(3);
        if (e.name == "Relationship" && id && target && !(mode && *mode == "External"))
            byId[*id] = {type ? *type : std::string(), resolvePart(folder, *target)};
        attributes.clear();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

struct WorkbookHandler : PartHandler<3> {
    WorkbookHandler() : PartHandler({"name", "id", "date1904"}) {}
    std::vector<std::pair<std::string, std::string>> sheets; // name, relationship id
    bool date1904 = false;
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "sheet" && attributes.get(0) && attributes.get(1))
            sheets.emplace_back(*attributes.get(0), *attributes.get(1));
        else if (e.name == "workbookPr")
            date1904 = isTrue(attributes.get(2));
        attributes.clear();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

unsigned numberOr(const std::string* text, unsigned fallback) {
    unsigned n = fallback;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), n);
    return n;
}

// The number format of each cell style: custom formats (numFmts) over the built-in ones.
struct StylesHandler : PartHandler<2> {
    StylesHandler() : PartHandler({"numFmtId", "formatCode"}) {}
    std::unordered_map<unsigned, NumberShape> custom;
    std::vector<unsigned> cellFormats;
    bool inCellXfs = false;
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "numFmt" && attributes.get(0))
            custom[numberOr(attributes.get(0), 0)] =
                formatCodeShape(attributes.get(1) ? *attributes.get(1) : std::string());
        else if (e.name == "cellXfs")
            inCellXfs = true;
        else if (e.name == "xf" && inCellXfs)
            cellFormats.push_back(numberOr(attributes.get(0), 0));
        attributes.clear();
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "cellXfs")
            inCellXfs = false;
    }
    void characters(std::string_view, bool) {}
    std::vector<NumberShape> shapes() const {
        std::vector<NumberShape> out;
        out.reserve(cellFormats.size());
        for (unsigned id : cellFormats) {
            auto c = custom.find(id);
            out.push_back(c != custom.end() ? c->second : builtInFormatShape(id));
        }
        return out;
    }
};

// Text of <t> elements, leaving out phonetic runs (<rPh>).
class TextRuns {
public:
    void start(std::string_view name) {
        if (name == "rPh")
            ++phonetic_;
        else if (name == "t" && phonetic_ == 0)
            inText_ = true;
    }
    void end(std::string_view name) {
        if (name == "rPh" && phonetic_ > 0)
            --phonetic_;
        else if (name == "t")
            inText_ = false;
    }
    void characters(std::string_view text, std::string& out) const {
        if (inText_)
            out += text;
    }

private:
    int phonetic_ = 0;
    bool inText_ = false;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The UTF-16 unit of "_xHHHH_" at `at`, or -1.
long escapeAt(std::string_view text, std::size_t at) {
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0)
            return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Decodes the escapes of the text from `from` on, in place.
void decodeEscapesFrom(std::string& text, std::size_t from) {
    std::size_t at = text.find("_x", from);
    if (at == std::string::npos)
        return;
    std::string out(text, 0, at);
    {
        Utf16Appender units(out);
        while (at < text.size()) {
            long unit = escapeAt(text, at);
            if (unit < 0) {
                units.finish();
                out += text[at++];
            } else {
                units.push(static_cast<std::uint32_t>(unit));
                at += 7;
            }
        }
    }
    text = std::move(out);
}

struct SharedStringsHandler : PartHandler<0> {
    SharedStringsHandler() : PartHandler({}) {}
    TextTable strings;
    TextRuns runs;
    std::size_t start = 0;
    bool inItem = false;
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "si") {
            inItem = true;
            start = strings.open().size();
        }
        runs.start(e.name);
    }
    void end_element(const orcus::sax::parser_element& e) {
        runs.end(e.name);
        if (e.name == "si" && inItem) {
            decodeEscapesFrom(strings.open(), start);
            strings.close();
            inItem = false;
        }
    }
    void characters(std::string_view text, bool) {
        if (inItem)
            runs.characters(text, strings.open());
    }
};

// "B12" -> column 1; nullopt when it is no cell address.
std::optional<std::size_t> columnOf(const std::string& ref) {
    std::size_t column = 0, i = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && column <= 16384)
        column = column * 26 + static_cast<std::size_t>(std::toupper(ref[i++]) - 'A' + 1);
    if (i == 0 || column == 0)
        return std::nullopt;
    return column - 1;
}

std::optional<std::size_t> rowOf(const std::string& text) {
    std::size_t row = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (ec != std::errc() || end != text.data() + text.size() || row == 0)
        return std::nullopt;
    return row - 1;
}

// Digits without a leading zero, perhaps after a minus, fewer than 16 of them: the text that
// numberText gives for the number.
bool isPlainWholeNumber(std::string_view text) {
    std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    std::size_t digits = text.size() - at;
    if (digits == 0 || digits > 15 || (text[at] == '0' && (digits > 1 || at == 1)))
        return false;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (text.size() < at + count)
        return false;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + count, value);
    return ec == std::errc() && end == text.data() + at + count && text[at] != '-' &&
           text[at] != '+';
}

// The serial number of an ISO 8601 date cell ("2024-01-05", "2024-01-05T13:45:30.5",
// "13:45:30") in the workbook's date system, and the shape it reads in when its format is no
// date format: a date, a date with its time, or a time. Nullopt when it is no such text.
std::optional<std::pair<double, NumberShape>> isoDateSerial(std::string_view text, bool date1904) {
    using namespace std::chrono;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    std::size_t at = 0;
    const bool hasDate = text.size() >= 10 && text[4] == '-';
    if (hasDate) {
        if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || text[7] != '-' ||
            !digitsAt(text, 8, 2, day))
            return std::nullopt;
        at = 10;
        if (at < text.size() && text[at] == 'T')
            ++at;
        else if (at != text.size())
            return std::nullopt;
    }
    const bool hasTime = at < text.size();
    if (hasTime) {
        if (!digitsAt(text, at, 2, hour) || text.size() < at + 5 || text[at + 2] != ':' ||
            !digitsAt(text, at + 3, 2, minute))
            return std::nullopt;
        at += 5;
        if (at < text.size() && text[at] == ':') {
            if (!digitsAt(text, at + 1, 2, second))
                return std::nullopt;
            at += 3;
            if (at < text.size() && text[at] == '.') {
                std::size_t digits = at + 1;
                while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
                    ++digits;
                if (digits == at + 1 ||
                    std::from_chars(text.data() + at, text.data() + digits, fraction).ec !=
                        std::errc())
                    return std::nullopt;
                at = digits;
            }
        }
        if (at < text.size() && text[at] == 'Z')
            ++at;
        if (at != text.size() || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    const double time = (hour * 3600 + minute * 60 + second + fraction) / 86400.0;
    if (!hasDate)
        return std::pair{time, NumberShape::Time};
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    if (!date.ok())
        return std::nullopt;
    // The 1900 system counts a 29 February 1900 that never was, as Lotus 1-2-3 did.
    const sys_days epoch =
        date1904 ? sys_days(1904y / January / 1) : sys_days(1899y / December / 31);
    std::int64_t serial = (sys_days(date) - epoch).count();
    if (!date1904 && serial >= 60)
        ++serial;
    if (serial < (date1904 ? 0 : 1))
        return std::nullopt;
    return std::pair{static_cast<double>(serial) + time,
                     time > 0 ? NumberShape::DateTime : NumberShape::Date};
}

// Cells of one sheet, handed to the sink as they are parsed.
class SheetHandler : public PartHandler<3> {
public:
    SheetHandler(CellSink& sink, const TextTable& strings, const std::vector<NumberShape>& shapes,
                 bool date1904)
        : PartHandler({"r", "t", "s"}), sink_(sink), strings_(strings), shapes_(shapes),
          date1904_(date1904) {}

    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "c") {
            auto c = attributes.get(0) ? columnOf(*attributes.get(0)) : std::nullopt;
            column_ = c ? *c : column_ + (firstInRow_ ? 0 : 1);
            firstInRow_ = false;
            type_ = cellType(attributes.get(1));
            style_ = numberOr(attributes.get(2), 0);
            value_.clear();
            hasValue_ = false;
            inCell_ = column_ < kReadColumns;
        } else if (e.name == "v") {
            inValue_ = inCell_;
            hasValue_ = true;
        } else if (e.name == "row") {
            auto r = attributes.get(0) ? rowOf(*attributes.get(0)) : std::nullopt;
            row_ = r ? *r : row_ + (started_ ? 1 : 0);
            if (row_ > std::numeric_limits<std::uint32_t>::max())
                throw WorkbookReadError("row outside the sheet");
            started_ = true;
            column_ = 0;
            firstInRow_ = true;
        } else if (inCell_) {
            runs_.start(e.name);
        }
        attributes.clear();
    }

    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "v") {
            inValue_ = false;
        } else if (e.name == "c") {
            if (inCell_)
                finishCell();
            inCell_ = false;
        } else if (inCell_) {
            runs_.end(e.name);
        }
    }

    void characters(std::string_view text, bool) {
        if (inValue_)
            value_ += text;
        else if (inCell_)
            runs_.characters(text, value_);
    }

private:
    enum class Type { Number, Shared, Inline, Text, Boolean, Error, Date };

    static Type cellType(const std::string* t) {
        if (!t || *t == "n")
            return Type::Number;
        if (*t == "s")
            return Type::Shared;
        if (*t == "inlineStr")
            return Type::Inline;
        if (*t == "b")
            return Type::Boolean;
        if (*t == "e")
            return Type::Error;
        if (*t == "d")
            return Type::Date;
        return Type::Text; // "str"
    }

    void emit(std::string_view text) {
        sink_.cell(static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(column_), text);
    }

    void finishCell() {
        if (type_ == Type::Inline) {
            decodeEscapesFrom(value_, 0);
            emit(value_);
            return;
        }
        // A formula without a stored result, or any cell without a value, is empty.
        if (!hasValue_)
            return;
        switch (type_) {
        case Type::Shared: {
            std::size_t index = 0;
            auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (ec != std::errc() || index >= strings_.size())
                throw WorkbookReadError("bad shared string");
            emit(strings_[index]);
            return;
        }
        case Type::Text:
            decodeEscapesFrom(value_, 0);
            emit(value_);
            return;
        case Type::Boolean:
            emit(booleanText(value_ == "1" || value_ == "true"));
            return;
        case Type::Error:
            return;
        default:
            break;
        }
        if (value_.empty())
            return;
        const NumberShape shape = style_ < shapes_.size() ? shapes_[style_] : NumberShape::Number;
        if (type_ == Type::Date) {
            // As the number of that date would read: in its cell's date format, else as a
            // date (with its time when it has one).
            auto serial = isoDateSerial(value_, date1904_);
            if (!serial)
                emit(value_);
            else
                emit(numberCellText(serial->first,
                                    shape == NumberShape::Number ? serial->second : shape,
                                    date1904_));
            return;
        }
        // Whole numbers as writers store them already read as their digits.
        if (shape == NumberShape::Number && isPlainWholeNumber(value_)) {
            emit(value_);
            return;
        }
        double number = 0;
        auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), number);
        if (ec != std::errc() || end != value_.data() + value_.size()) {
            emit(value_);
            return;
        }
        emit(numberCellText(number, shape, date1904_));
    }

    CellSink& sink_;
    const TextTable& strings_;
    const std::vector<NumberShape>& shapes_;
    const bool date1904_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    bool started_ = false;
    bool firstInRow_ = true;
    bool inCell_ = false;
    Type type_ = Type::Number;
    unsigned style_ = 0;
    std::string value_;
    bool inValue_ = false;
    bool hasValue_ = false;
    TextRuns runs_;
};

std::map<std::string, Relationship> relationshipsOf(Package& package, const std::string& part) {
    RelsHandler rels;
    rels.folder = folderOf(part);
    parsePart(package.part(relsPartOf(part)).view(), rels);
    return rels.byId;
}

void readPackage(Package& package, CellSink& sink) {
    std::string workbookPart;
    for (const auto& [id, rel] : relationshipsOf(package, ""))
        if (endsWith(rel.type, "/officeDocument"))
            workbookPart = rel.target;
    if (workbookPart.empty())
        throw WorkbookReadError("no workbook part");
    WorkbookHandler workbook;
    parsePart(package.requiredPart(workbookPart).view(), workbook);
    auto rels = relationshipsOf(package, workbookPart);

    SharedStringsHandler shared;
    StylesHandler styles;
    for (const auto& [id, rel] : rels) {
        if (endsWith(rel.type, "/sharedStrings"))
            parsePart(package.requiredPart(rel.target).view(), shared);
        else if (endsWith(rel.type, "/styles"))
            parsePart(package.requiredPart(rel.target).view(), styles);
    }
    const std::vector<NumberShape> shapes = styles.shapes();

    std::size_t sheets = 0;
    for (const auto& [name, id] : workbook.sheets) {
        auto rel = rels.find(id);
        // Chart sheets and dialog sheets are no tables.
        if (rel == rels.end() || !endsWith(rel->second.type, "/worksheet"))
            continue;
        sink.beginSheet(name);
        ++sheets;
        SheetHandler handler(sink, shared.strings, shapes, workbook.date1904);
        parsePart(package.requiredPart(rel->second.target).view(), handler);
    }
    if (sheets == 0)
        throw WorkbookReadError("no worksheet");
}

} // namespace

bool xlsxPartWithinBounds(std::uint64_t packed, std::uint64_t unpacked) {
    if (unpacked > kLargePartBytes && unpacked > packed * kMaxLargePartRatio)
        return false;
    return unpacked <= kMaxPartBytes && unpacked <= packed * kMaxDeflateRatio + 4096;
}

std::string decodeXlsxEscapes(std::string_view text) {
    std::string out(text);
    decodeEscapesFrom(out, 0);
    return out;
}

void readXlsxBytes(std::string_view bytes, CellSink& sink) {
    if (bytes.size() > kMaxPackageBytes)
        throw WorkbookReadError("package too large");
    try {
        Package package(bytes);
        readPackage(package, sink);
    } catch (const WorkbookReadError&) {
        throw;
    } catch (const std::exception& e) {
        throw WorkbookReadError(e.what());
    }
}

Workbook readXlsxBytes(std::string_view bytes) {
    WorkbookBuilder builder;
    readXlsxBytes(bytes, builder);
    return builder.take();
}

void readXlsxFile(const std::string& path, CellSink& sink) {
    // The package is read where it lies, mapped: no copy of it is made.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw WorkbookReadError("cannot open the file");
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    if (!sized || static_cast<std::uint64_t>(st.st_size) > kMaxPackageBytes) {
        ::close(fd);
        throw WorkbookReadError("cannot read the file");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED)
        throw WorkbookReadError("cannot read the file");
    struct Unmap {
        void* map;
        std::size_t size;
        ~Unmap() {
            if (map)
                ::munmap(map, size);
        }
    } hold{map, size};
    readXlsxBytes(std::string_view(static_cast<const char*>(map), map ? size : 0), sink);
}

Workbook readXlsxFile(const std::string& path) {
    WorkbookBuilder builder;
    readXlsxFile(path, builder);
    return builder.take();
}

} // namespace tolvex::workbook
