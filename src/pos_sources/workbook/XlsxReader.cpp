#include "pos_sources/workbook/XlsxReader.h"

#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::workbook {

namespace {

// What one part may unpack to, and what the package may hold: a member export of a million
// rows stays well inside; past them the package is refused before anything is unpacked.
constexpr std::uint64_t kMaxPartBytes = std::uint64_t(256) << 20;
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t(128) << 20;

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

template <typename Handler>
void parsePart(const std::vector<unsigned char>& xml, Handler& handler) {
    if (xml.empty())
        return;
    // The zip reader ends the bytes with a zero of its own, which stays outside the parse. The
    // parser looks past the end of a part that is cut short (found by fuzzing); whole XML ends
    // with the '>' of its root's end tag.
    std::size_t size = xml.size();
    if (xml.back() == 0)
        --size;
    std::size_t last = size;
    while (last > 0 && std::isspace(xml[last - 1]))
        --last;
    if (last == 0 || xml[last - 1] != '>')
        throw WorkbookReadError("part cut short");
    orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()), size, handler);
    parser.parse();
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

// The unpacked size of every part, from the package's central directory.
std::unordered_map<std::string, std::uint64_t> unpackedSizes(std::string_view zip) {
    std::unordered_map<std::string, std::uint64_t> sizes;
    constexpr std::size_t kEndRecord = 22;
    if (zip.size() < kEndRecord)
        return sizes;
    std::size_t end = zip.size() - kEndRecord;
    const std::size_t lowest = end > 65535 ? end - 65535 : 0;
    while (le(zip, end, 4) != 0x06054b50) {
        if (end == lowest)
            return sizes;
        --end;
    }
    std::size_t at = le(zip, end + 16, 4);
    const std::size_t entries = le(zip, end + 10, 2);
    for (std::size_t i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        if (le(zip, at, 4) != 0x02014b50)
            break;
        const std::size_t nameLength = le(zip, at + 28, 2);
        const std::size_t skip = nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
        if (at + 46 + nameLength > zip.size())
            break;
        std::uint64_t size = le(zip, at + 24, 4);
        // A 64-bit size (0xFFFFFFFF here) is past any bound anyway. The zip reader takes the
        // packed size at its word (found by fuzzing): more than the package holds is a lie.
        if (le(zip, at + 20, 4) > zip.size())
            size = std::numeric_limits<std::uint64_t>::max();
        sizes[std::string(zip.substr(at + 46, nameLength))] = size;
        at += 46 + skip;
    }
    return sizes;
}

class Package {
public:
    explicit Package(std::string_view bytes)
        : stream_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
          archive_(&stream_), sizes_(unpackedSizes(bytes)) {
        archive_.load();
    }
    // The part's bytes, or none when the package has no such part.
    std::vector<unsigned char> part(const std::string& name) const {
        std::vector<unsigned char> bytes;
        auto size = sizes_.find(name);
        if (size == sizes_.end())
            return bytes;
        if (size->second > kMaxPartBytes)
            throw WorkbookReadError("part too large");
        if (!archive_.read_file_entry(name, bytes))
            bytes.clear();
        return bytes;
    }

private:
    orcus::zip_archive_stream_blob stream_;
    orcus::zip_archive archive_;
    std::unordered_map<std::string, std::uint64_t> sizes_;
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
    if (at + 7 > text.size() || text[at] != '_' || (text[at + 1] | 0x20) != 'x' ||
        text[at + 6] != '_')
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
        at = text.find("_X", from);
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
    enum class Type { Number, Shared, Inline, Text, Boolean, Error };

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
        return Type::Text; // "str", "d"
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

std::map<std::string, Relationship> relationshipsOf(const Package& package,
                                                    const std::string& part) {
    RelsHandler rels;
    rels.folder = folderOf(part);
    parsePart(package.part(relsPartOf(part)), rels);
    return rels.byId;
}

void readPackage(const Package& package, CellSink& sink) {
    std::string workbookPart;
    for (const auto& [id, rel] : relationshipsOf(package, ""))
        if (endsWith(rel.type, "/officeDocument"))
            workbookPart = rel.target;
    if (workbookPart.empty())
        throw WorkbookReadError("no workbook part");
    WorkbookHandler workbook;
    parsePart(package.part(workbookPart), workbook);
    auto rels = relationshipsOf(package, workbookPart);

    SharedStringsHandler shared;
    StylesHandler styles;
    for (const auto& [id, rel] : rels) {
        if (endsWith(rel.type, "/sharedStrings"))
            parsePart(package.part(rel.target), shared);
        else if (endsWith(rel.type, "/styles"))
            parsePart(package.part(rel.target), styles);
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
        parsePart(package.part(rel->second.target), handler);
    }
    if (sheets == 0)
        throw WorkbookReadError("no worksheet");
}

} // namespace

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
