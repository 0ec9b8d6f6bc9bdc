#include "pos_sources/workbook/BiffWorkbook.h"

#include "platform/CodePage.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

namespace tolvex::workbook {

namespace {

enum RecordId : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kWorksheetType = 0x0010;
constexpr std::uint16_t kUtf16CodePage = 1200;

std::uint16_t u16(std::string_view d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      (static_cast<unsigned char>(d[at + 1]) << 8));
}

std::uint32_t u32(std::string_view d, std::size_t at) {
    return static_cast<std::uint32_t>(u16(d, at)) |
           (static_cast<std::uint32_t>(u16(d, at + 2)) << 16);
}

double f64(std::string_view d, std::size_t at) {
    double value = 0;
    std::memcpy(&value, d.data() + at, sizeof value);
    return value;
}

// An RK number: a 30-bit integer or the high 30 bits of a double, perhaps divided by 100.
double rkValue(std::uint32_t rk) {
    double value = 0;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// A record with the CONTINUE records after it, read as one run of bytes. Characters that go
// on into a CONTINUE record start there with an option byte of their own.
class ContinuedBytes {
public:
    ContinuedBytes(std::string_view stream, std::size_t dataAt, std::size_t length)
        : stream_(stream), segment_(stream.substr(dataAt, length)), next_(dataAt + length) {}

    bool skip(std::size_t n) {
        while (n > 0) {
            if (at_ == segment_.size() && !nextSegment())
                return false;
            std::size_t step = std::min(n, segment_.size() - at_);
            at_ += step;
            n -= step;
        }
        return true;
    }
    bool byte(std::uint8_t& out) {
        if (at_ == segment_.size() && !nextSegment())
            return false;
        out = static_cast<std::uint8_t>(segment_[at_++]);
        return true;
    }
    bool word(std::uint16_t& out) {
        std::uint8_t lo = 0, hi = 0;
        if (!byte(lo) || !byte(hi))
            return false;
        out = static_cast<std::uint16_t>(lo | (hi << 8));
        return true;
    }
    bool dword(std::uint32_t& out) {
        std::uint16_t lo = 0, hi = 0;
        if (!word(lo) || !word(hi))
            return false;
        out = lo | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }
    // `count` characters of one byte (the low half of UTF-16) or two, appended as UTF-8.
    bool characters(std::size_t count, bool wide, std::string& out) {
        Utf16Appender text(out);
        while (count > 0) {
            if (at_ == segment_.size()) {
                std::uint8_t options = 0;
                if (!nextSegment() || !byte(options))
                    return false;
                wide = (options & 1) != 0;
            }
            std::size_t width = wide ? 2 : 1;
            std::size_t n = std::min(count, (segment_.size() - at_) / width);
            if (n == 0) {
                at_ = segment_.size(); // half a character: no genuine record holds one
                continue;
            }
            const char* p = segment_.data() + at_;
            for (std::size_t i = 0; i < n; ++i)
                text.push(wide ? static_cast<std::uint32_t>(u16(segment_, at_ + 2 * i))
                               : static_cast<unsigned char>(p[i]));
            at_ += n * width;
            count -= n;
        }
        return true;
    }

private:
    bool nextSegment() {
        if (next_ + 4 > stream_.size() || u16(stream_, next_) != kContinue)
            return false;
        std::size_t length = u16(stream_, next_ + 2);
        if (next_ + 4 + length > stream_.size())
            return false;
        segment_ = stream_.substr(next_ + 4, length);
        next_ += 4 + length;
        at_ = 0;
        return true;
    }

    std::string_view stream_;
    std::string_view segment_;
    std::size_t next_;
    std::size_t at_ = 0;
};

struct BoundSheet {
    std::uint32_t offset = 0;
    bool worksheet = false;
    bool begun = false;
    std::string name;
};

class BiffReader {
public:
    BiffReader(std::string_view stream, CellSink& sink) : stream_(stream), sink_(sink) {}

    void run() {
        std::size_t depth = 0;
        bool first = true;
        for (std::size_t at = 0; at + 4 <= stream_.size();) {
            const std::uint16_t id = u16(stream_, at);
            const std::size_t length = u16(stream_, at + 2);
            if (at + 4 + length > stream_.size())
                throw WorkbookReadError("cut workbook stream");
            recordAt_ = at + 4;
            const std::string_view data = stream_.substr(at + 4, length);
            const std::size_t offset = at;
            at += 4 + length;
            if (id == kBof) {
                if (first)
                    beginGlobals(data);
                else if (depth == 0)
                    beginSubstream(offset, data);
                first = false;
                ++depth;
                continue;
            }
            if (first)
                throw WorkbookReadError("no BIFF workbook");
            if (id == kEof) {
                if (depth > 0 && --depth == 0) {
                    inGlobals_ = false;
                    inSheet_ = false;
                }
                continue;
            }
            if (depth == 1 && inGlobals_)
                globalsRecord(id, data);
            else if (depth == 1 && inSheet_)
                sheetRecord(id, data);
        }
        for (auto& sheet : sheets_)
            if (sheet.worksheet && !sheet.begun) {
                sheet.begun = true;
                sink_.beginSheet(sheet.name);
                ++worksheets_;
            }
        if (worksheets_ == 0)
            throw WorkbookReadError("no worksheet");
    }

private:
    void beginGlobals(std::string_view data) {
        if (data.size() < 4)
            throw WorkbookReadError("no BIFF workbook");
        const std::uint16_t version = u16(data, 0);
        if (version != kBiff8 && version != kBiff5)
            throw WorkbookReadError("no BIFF5 or BIFF8 workbook");
        biff8_ = version == kBiff8;
        inGlobals_ = true;
    }

    void beginSubstream(std::size_t offset, std::string_view data) {
        pendingString_ = false;
        if (!shapesReady_)
            prepareShapes();
        std::size_t index = sheets_.size();
        for (std::size_t i = 0; i < sheets_.size(); ++i)
            if (sheets_[i].offset == offset && !sheets_[i].begun)
                index = i;
        // A writer that left the offsets wrong still writes the sheets in their order.
        if (index == sheets_.size() && nextSheet_ < sheets_.size() && !sheets_[nextSheet_].begun)
            index = nextSheet_;
        if (index == sheets_.size())
            return;
        nextSheet_ = index + 1;
        BoundSheet& sheet = sheets_[index];
        sheet.begun = true;
        const bool worksheet = data.size() >= 4 && u16(data, 2) == kWorksheetType;
        if (!sheet.worksheet || !worksheet)
            return;
        inSheet_ = true;
        ++worksheets_;
        sink_.beginSheet(sheet.name);
    }

    void globalsRecord(std::uint16_t id, std::string_view data) {
        switch (id) {
        case kFilePass:
            throw WorkbookReadError("encrypted workbook");
        case kCodePage:
            if (data.size() >= 2)
                codePage_ = u16(data, 0);
            break;
        case kDateMode:
            if (data.size() >= 2)
                date1904_ = u16(data, 0) == 1;
            break;
        case kBoundSheet:
            boundSheet(data);
            break;
        case kFormat:
            format(data);
            break;
        case kXf:
            if (data.size() >= 4)
                xfFormats_.push_back(u16(data, 2));
            break;
        case kSst:
            sharedStrings(data.size());
            break;
        default:
            break;
        }
    }

    void sheetRecord(std::uint16_t id, std::string_view data) {
        switch (id) {
        case kNumber:
            if (data.size() >= 14)
                number(u16(data, 0), u16(data, 2), u16(data, 4), f64(data, 6));
            break;
        case kRk:
            if (data.size() >= 10)
                number(u16(data, 0), u16(data, 2), u16(data, 4), rkValue(u32(data, 6)));
            break;
        case kMulRk:
            if (data.size() >= 6) {
                const std::uint16_t row = u16(data, 0);
                std::uint16_t column = u16(data, 2);
                for (std::size_t at = 4; at + 6 <= data.size() - 2; at += 6, ++column)
                    number(row, column, u16(data, at), rkValue(u32(data, at + 2)));
            }
            break;
        case kLabelSst:
            if (data.size() >= 10) {
                const std::uint32_t index = u32(data, 6);
                if (index >= sharedStrings_.size())
                    throw WorkbookReadError("bad shared string");
                emit(u16(data, 0), u16(data, 2), sharedStrings_[index]);
            }
            break;
        case kLabel:
        case kRString:
            if (data.size() >= 8) {
                text_.clear();
                cellString(6, data.size(), text_);
                emit(u16(data, 0), u16(data, 2), text_);
            }
            break;
        case kBoolErr:
            if (data.size() >= 8 && data[7] == 0)
                emit(u16(data, 0), u16(data, 2), booleanText(data[6] != 0));
            break;
        case kFormula:
            if (data.size() >= 14)
                formula(data);
            break;
        case kString:
            if (pendingString_ && data.size() >= 2) {
                text_.clear();
                cellString(0, data.size(), text_);
                emit(pendingRow_, pendingColumn_, text_);
            }
            pendingString_ = false;
            break;
        default:
            break;
        }
    }

    void formula(std::string_view data) {
        pendingString_ = false;
        const std::uint16_t row = u16(data, 0), column = u16(data, 2);
        if (u16(data, 12) != 0xFFFF) {
            number(row, column, u16(data, 4), f64(data, 6));
            return;
        }
        switch (static_cast<unsigned char>(data[6])) {
        case 0: // the text follows in a STRING record
            pendingString_ = true;
            pendingRow_ = row;
            pendingColumn_ = column;
            break;
        case 1:
            emit(row, column, booleanText(data[8] != 0));
            break;
        case 3:
            emit(row, column, {});
            break;
        default: // an error value reads as empty
            break;
        }
    }

    void number(std::uint16_t row, std::uint16_t column, std::uint16_t xf, double value) {
        pendingString_ = false;
        const NumberShape shape = xf < xfShapes_.size() ? xfShapes_[xf] : NumberShape::Number;
        emit(row, column, numberCellText(value, shape, date1904_));
    }

    void emit(std::uint32_t row, std::uint32_t column, std::string_view text) {
        if (column < kReadColumns)
            sink_.cell(row, column, text);
    }

    // A string of a cell record at `at`: a 16-bit count, then (BIFF8) an option byte.
    void cellString(std::size_t at, std::size_t end, std::string& out) {
        std::string_view data = stream_.substr(recordAt_, end);
        if (at + 2 > data.size())
            return;
        const std::size_t count = u16(data, at);
        if (!biff8_) {
            legacyText(data.substr(at + 2, std::min(count, data.size() - at - 2)), out);
            return;
        }
        ContinuedBytes bytes(stream_, recordAt_, end);
        std::uint8_t options = 0;
        if (bytes.skip(at + 2) && bytes.byte(options))
            bytes.characters(count, (options & 1) != 0, out);
    }

    void legacyText(std::string_view bytes, std::string& out) {
        bool ascii = true;
        for (char c : bytes)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            out.append(bytes);
            return;
        }
        if (codePage_ != 0 && codePage_ != kUtf16CodePage) {
            const std::string name = "CP" + std::to_string(codePage_);
            if (auto text = convertEncoding(bytes, name.c_str(), "UTF-8")) {
                out += *text;
                return;
            }
        }
        out += decodeLegacyText(bytes);
    }

    void boundSheet(std::string_view data) {
        if (data.size() < 8)
            return;
        BoundSheet sheet;
        sheet.offset = u32(data, 0);
        sheet.worksheet = static_cast<unsigned char>(data[5]) == 0;
        const std::size_t count = static_cast<unsigned char>(data[6]);
        if (!biff8_) {
            legacyText(data.substr(7, std::min(count, data.size() - 7)), sheet.name);
        } else {
            ContinuedBytes bytes(stream_, recordAt_, data.size());
            std::uint8_t options = 0;
            if (bytes.skip(7) && bytes.byte(options))
                bytes.characters(count, (options & 1) != 0, sheet.name);
        }
        sheets_.push_back(std::move(sheet));
    }

    void format(std::string_view data) {
        if (data.size() < 3)
            return;
        std::string code;
        if (!biff8_) {
            const std::size_t count = static_cast<unsigned char>(data[2]);
            legacyText(data.substr(3, std::min(count, data.size() - 3)), code);
        } else {
            cellString(2, data.size(), code);
        }
        formatShapes_[u16(data, 0)] = formatCodeShape(code);
    }

    void prepareShapes() {
        shapesReady_ = true;
        xfShapes_.reserve(xfFormats_.size());
        for (std::uint16_t id : xfFormats_) {
            auto custom = formatShapes_.find(id);
            xfShapes_.push_back(custom != formatShapes_.end() ? custom->second
                                                              : builtInFormatShape(id));
        }
    }

    void sharedStrings(std::size_t length) {
        if (length < 8)
            return;
        ContinuedBytes bytes(stream_, recordAt_, length);
        std::uint32_t total = 0, unique = 0;
        if (!bytes.dword(total) || !bytes.dword(unique))
            return;
        for (std::uint32_t i = 0; i < unique; ++i) {
            std::uint16_t count = 0;
            std::uint8_t options = 0;
            if (!bytes.word(count) || !bytes.byte(options))
                break;
            std::uint16_t runs = 0;
            std::uint32_t phonetic = 0;
            if ((options & 0x08) && !bytes.word(runs))
                break;
            if ((options & 0x04) && !bytes.dword(phonetic))
                break;
            bool whole = bytes.characters(count, (options & 1) != 0, sharedStrings_.open());
            sharedStrings_.close();
            if (!whole || !bytes.skip(4 * std::size_t(runs)) || !bytes.skip(phonetic))
                break;
        }
    }

    std::string_view stream_;
    CellSink& sink_;
    std::size_t recordAt_ = 0;
    bool biff8_ = true;
    bool inGlobals_ = false;
    bool inSheet_ = false;
    bool date1904_ = false;
    std::uint16_t codePage_ = 0;
    std::vector<BoundSheet> sheets_;
    std::size_t nextSheet_ = 0;
    std::size_t worksheets_ = 0;
    std::vector<std::uint16_t> xfFormats_;
    std::unordered_map<std::uint16_t, NumberShape> formatShapes_;
    std::vector<NumberShape> xfShapes_;
    bool shapesReady_ = false;
    TextTable sharedStrings_;
    std::string text_;
    bool pendingString_ = false;
    std::uint16_t pendingRow_ = 0;
    std::uint16_t pendingColumn_ = 0;
};

} // namespace

void readBiffWorkbook(std::string_view stream, CellSink& sink) {
    BiffReader(stream, sink).run();
}

namespace {

void readStreamOf(GsfInput* input, const std::function<void(std::string_view)>& use);

} // namespace

void readWorkbookStream(const std::string& path, const std::function<void(std::string_view)>& use) {
    GError* error = nullptr;
    // Mapped, the sectors are read where they lie; a file that cannot be mapped is read.
    GsfInput* input = gsf_input_mmap_new(path.c_str(), nullptr);
    if (!input)
        input = gsf_input_stdio_new(path.c_str(), &error);
    if (!input) {
        if (error)
            g_error_free(error);
        throw WorkbookReadError("cannot open the file");
    }
    readStreamOf(input, use);
}

void readWorkbookStreamBytes(std::string_view file,
                             const std::function<void(std::string_view)>& use) {
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                           static_cast<gsf_off_t>(file.size()), FALSE);
    if (!input)
        throw WorkbookReadError("cannot open the file");
    readStreamOf(input, use);
}

namespace {

// Takes over input.
void readStreamOf(GsfInput* input, const std::function<void(std::string_view)>& use) {
    GError* error = nullptr;
    const gsf_off_t fileSize = gsf_input_size(input);
    GsfInfile* file = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (!file) {
        if (error)
            g_error_free(error);
        throw WorkbookReadError("not a compound file");
    }
    GsfInput* workbook = gsf_infile_child_by_name(file, "Workbook");
    if (!workbook)
        workbook = gsf_infile_child_by_name(file, "Book");
    g_object_unref(file);
    if (!workbook)
        throw WorkbookReadError("no workbook stream");
    struct Unref {
        GsfInput* input;
        ~Unref() { g_object_unref(input); }
    } hold{workbook};
    const gsf_off_t size = gsf_input_size(workbook);
    // A stream longer than the file is a lie, and no buffer is made for it.
    if (size < 0 || size > fileSize)
        throw WorkbookReadError("damaged workbook stream");
    if (size == 0) {
        use({});
        return;
    }
    // The whole stream at once: in place when its sectors follow one another, else gathered
    // by libgsf into a buffer of the stream's; either lives as long as the stream.
    const guint8* bytes = gsf_input_read(workbook, static_cast<std::size_t>(size), nullptr);
    if (!bytes)
        throw WorkbookReadError("damaged workbook stream");
    use(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
}

} // namespace

} // namespace tolvex::workbook
