#include "pos_sources/workbook/BiffWorkbook.h"

#include "platform/CodePage.h"

#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>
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

    // Nothing left in the record nor in a CONTINUE record after it.
    bool atEnd() const {
        return at_ == segment_.size() &&
               (next_ + 4 > stream_.size() || u16(stream_, next_) != kContinue);
    }

private:
    bool nextSegment() {
        if (next_ + 4 > stream_.size() || u16(stream_, next_) != kContinue)
            return false;
        std::size_t length = u16(stream_, next_ + 2);
        // An empty CONTINUE goes on with nothing: no genuine record is split so.
        if (length == 0 || next_ + 4 + length > stream_.size())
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
    std::string name;
};

// Raised where the records show the stream damaged: the walk has lost its step, and what
// follows would read as sheets cut short or empty.
[[noreturn]] void damaged(const char* what) {
    throw WorkbookReadError(what);
}

class BiffReader {
public:
    BiffReader(std::string_view stream, CellSink& sink) : stream_(stream), sink_(sink) {}

    void run() {
        if (stream_.size() < 4 || u16(stream_, 0) != kBof)
            throw WorkbookReadError("no BIFF workbook");
        Record bof = recordAt(0);
        beginGlobals(bof.data);
        // The globals run to their EOF; a sheet's BOF before it means the EOF was lost.
        for (std::size_t at = bof.next;;) {
            const Record record = recordAt(at);
            at = record.next;
            if (record.id == kEof)
                break;
            if (record.id == kBof)
                damaged("a substream inside the workbook globals");
            globalsRecord(record.id, record.data);
        }
        prepareShapes();
        // Each worksheet where its BOUNDSHEET says it begins, in the workbook's order.
        for (const BoundSheet& sheet : sheets_)
            if (sheet.worksheet && !sheetStarts_.insert(sheet.offset).second)
                damaged("two sheets at one offset");
        for (const BoundSheet& sheet : sheets_)
            if (sheet.worksheet)
                readSheet(sheet);
        if (worksheets_ == 0)
            throw WorkbookReadError("no worksheet");
    }

private:
    struct Record {
        std::uint16_t id;
        std::string_view data;
        std::size_t next; // where the record after it begins
    };

    // The record at `at`, which must lie whole inside the stream. No BIFF5 or BIFF8 record
    // has the type 0: zeros where records should be are a damaged stream.
    Record recordAt(std::size_t at) {
        if (at + 4 > stream_.size())
            damaged("the workbook stream ends inside a substream");
        const std::uint16_t id = u16(stream_, at);
        const std::size_t length = u16(stream_, at + 2);
        if (at + 4 + length > stream_.size())
            damaged("cut workbook stream");
        if (id == 0)
            damaged("zeros where a record should be");
        recordAt_ = at + 4;
        return {id, stream_.substr(at + 4, length), at + 4 + length};
    }

    // A worksheet's substream from its BOF to the matching EOF; the substreams nested in it
    // (an embedded chart's) are passed over. Sheets never share records.
    void readSheet(const BoundSheet& sheet) {
        if (std::size_t{sheet.offset} + 4 > stream_.size() || u16(stream_, sheet.offset) != kBof)
            damaged("no sheet where its BOUNDSHEET says");
        auto after = walked_.upper_bound(sheet.offset);
        if (after != walked_.begin() && std::prev(after)->second > sheet.offset)
            damaged("a sheet inside another");
        const Record bof = recordAt(sheet.offset);
        if (bof.data.size() < 4 || u16(bof.data, 2) != kWorksheetType)
            damaged("no worksheet where its BOUNDSHEET says one begins");
        pendingString_ = false;
        ++worksheets_;
        sink_.beginSheet(sheet.name);
        std::size_t depth = 1;
        std::size_t at = bof.next;
        while (depth > 0) {
            // Walks that visit more records than the stream holds overlap (and could take a
            // time of the square of its length).
            if (++visited_ > stream_.size() / 4)
                damaged("sheets that overlap");
            const std::size_t start = at;
            const Record record = recordAt(at);
            at = record.next;
            if (record.id == kBof) {
                if (sheetStarts_.count(start))
                    damaged("a sheet inside another");
                ++depth;
            } else if (record.id == kEof) {
                --depth;
            } else if (depth == 1) {
                sheetRecord(record.id, record.data);
            }
        }
        walked_[sheet.offset] = at;
    }

    void beginGlobals(std::string_view data) {
        if (data.size() < 4)
            throw WorkbookReadError("no BIFF workbook");
        const std::uint16_t version = u16(data, 0);
        if (version != kBiff8 && version != kBiff5)
            throw WorkbookReadError("no BIFF5 or BIFF8 workbook");
        biff8_ = version == kBiff8;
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
        // A cell record too short for its fields, or whose text runs past it, is damaged.
        case kNumber:
            fullRecord(data, 14);
            number(u16(data, 0), u16(data, 2), u16(data, 4), f64(data, 6));
            break;
        case kRk:
            fullRecord(data, 10);
            number(u16(data, 0), u16(data, 2), u16(data, 4), rkValue(u32(data, 6)));
            break;
        case kMulRk: {
            // row, first column, 6 bytes a cell, last column
            if (data.size() < 12 || (data.size() - 6) % 6 != 0)
                damaged("a cell record of the wrong size");
            const std::uint16_t row = u16(data, 0);
            std::uint16_t column = u16(data, 2);
            for (std::size_t at = 4; at + 6 <= data.size() - 2; at += 6, ++column)
                number(row, column, u16(data, at), rkValue(u32(data, at + 2)));
            break;
        }
        case kLabelSst: {
            fullRecord(data, 10);
            const std::uint32_t index = u32(data, 6);
            if (index >= sharedStrings_.size())
                throw WorkbookReadError("bad shared string");
            emit(u16(data, 0), u16(data, 2), sharedStrings_[index]);
            break;
        }
        case kLabel:
        case kRString:
            fullRecord(data, 8);
            text_.clear();
            if (!cellString(6, data.size(), text_))
                damaged("a cell's text runs past its record");
            emit(u16(data, 0), u16(data, 2), text_);
            break;
        case kBoolErr:
            fullRecord(data, 8);
            if (data[7] == 0)
                emit(u16(data, 0), u16(data, 2), booleanText(data[6] != 0));
            break;
        case kFormula:
            fullRecord(data, 20);
            formula(data);
            break;
        case kString:
            if (pendingString_) {
                fullRecord(data, 2);
                text_.clear();
                if (!cellString(0, data.size(), text_))
                    damaged("a cell's text runs past its record");
                emit(pendingRow_, pendingColumn_, text_);
            }
            pendingString_ = false;
            break;
        default:
            break;
        }
    }

    static void fullRecord(std::string_view data, std::size_t size) {
        if (data.size() < size)
            damaged("a cell record of the wrong size");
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

    // A string of a cell record at `at`: a 16-bit count, then (BIFF8) an option byte. False
    // when the characters run past the record and its CONTINUE records.
    bool cellString(std::size_t at, std::size_t end, std::string& out) {
        std::string_view data = stream_.substr(recordAt_, end);
        if (at + 2 > data.size())
            return false;
        const std::size_t count = u16(data, at);
        // An empty text may come without its option byte.
        if (count == 0)
            return true;
        if (!biff8_) {
            if (count > data.size() - at - 2)
                return false;
            legacyText(data.substr(at + 2, count), out);
            return true;
        }
        ContinuedBytes bytes(stream_, recordAt_, end);
        std::uint8_t options = 0;
        return bytes.skip(at + 2) && bytes.byte(options) &&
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
        // A sheet whose record is cut would be left out without a word.
        if (data.size() < 8)
            damaged("a BOUNDSHEET record cut short");
        BoundSheet sheet;
        sheet.offset = u32(data, 0);
        sheet.worksheet = static_cast<unsigned char>(data[5]) == 0;
        const std::size_t count = static_cast<unsigned char>(data[6]);
        bool whole = true;
        if (!biff8_) {
            whole = count <= data.size() - 7;
            legacyText(data.substr(7, std::min(count, data.size() - 7)), sheet.name);
        } else {
            ContinuedBytes bytes(stream_, recordAt_, data.size());
            std::uint8_t options = 0;
            whole = bytes.skip(7) && bytes.byte(options) &&
                    bytes.characters(count, (options & 1) != 0, sheet.name);
        }
        if (!whole)
            damaged("a BOUNDSHEET record cut short");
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
        xfShapes_.reserve(xfFormats_.size());
        for (std::uint16_t id : xfFormats_) {
            auto custom = formatShapes_.find(id);
            xfShapes_.push_back(custom != formatShapes_.end() ? custom->second
                                                              : builtInFormatShape(id));
        }
    }

    // The table's strings must fill its record and CONTINUE records exactly: a string cut
    // off, or bytes left over once the count is read, show a damaged table (zeros read as
    // empty strings and put every later string out of place). A table that ends cleanly
    // after its last whole string, short of its count, is read: a cell asking for a string
    // past it is refused.
    void sharedStrings(std::size_t length) {
        if (length < 8)
            damaged("a shared string table cut short");
        ContinuedBytes bytes(stream_, recordAt_, length);
        std::uint32_t total = 0, unique = 0;
        if (!bytes.dword(total) || !bytes.dword(unique))
            damaged("a shared string table cut short");
        for (std::uint32_t i = 0; i < unique && !bytes.atEnd(); ++i) {
            std::uint16_t count = 0;
            std::uint8_t options = 0;
            if (!bytes.word(count) || !bytes.byte(options))
                damaged("a shared string table cut short");
            std::uint16_t runs = 0;
            std::uint32_t phonetic = 0;
            if ((options & 0x08) && !bytes.word(runs))
                damaged("a shared string table cut short");
            if ((options & 0x04) && !bytes.dword(phonetic))
                damaged("a shared string table cut short");
            bool whole = bytes.characters(count, (options & 1) != 0, sharedStrings_.open());
            sharedStrings_.close();
            if (!whole || !bytes.skip(4 * std::size_t(runs)) || !bytes.skip(phonetic))
                damaged("a shared string table cut short");
        }
        if (!bytes.atEnd())
            damaged("a shared string table longer than its count");
    }

    std::string_view stream_;
    CellSink& sink_;
    std::size_t recordAt_ = 0;
    bool biff8_ = true;
    bool date1904_ = false;
    std::uint16_t codePage_ = 0;
    std::vector<BoundSheet> sheets_;
    std::size_t worksheets_ = 0;
    std::size_t visited_ = 0; // records read in the sheets
    std::unordered_set<std::size_t> sheetStarts_;
    std::map<std::size_t, std::size_t> walked_; // sheets read: where each begins and ends
    std::vector<std::uint16_t> xfFormats_;
    std::unordered_map<std::uint16_t, NumberShape> formatShapes_;
    std::vector<NumberShape> xfShapes_;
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
