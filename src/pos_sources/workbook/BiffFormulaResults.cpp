/*
 * Pulls from a BIFF workbook stream the results stored with formula cells, per worksheet name, and
 * whether the globals carry a FILEPASS record. readBiffExtras opens the compound file through
 * libgsf, reads its "Workbook" or "Book" stream whole and passes the bytes to parseBiffRecords.
 * That splits the stream into records, maps each worksheet's BOF offset to its name from the
 * BOUNDSHEET records in the globals, and collects FORMULA results while inside a mapped substream.
 * Text results come from the following STRING record and its CONTINUE records, decoded by
 * Utf16Text into UTF-8.
 */
#include "BiffFormulaResults.h"

#include "CodePage.h"

#include <cstring>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

namespace tolvex::workbook {

namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kBof = 0x0809;
// The version word at the start of the first BOF; any other value is read as single-byte legacy
// text.
constexpr std::uint16_t kBiff8 = 0x0600;

// offset is where the 4-byte header starts, which is what BOUNDSHEET offsets point at; data views
// into the stream string, so that string must outlive the records.
struct Record {
    std::size_t offset = 0;
    std::uint16_t id = 0;
    std::string_view data;
};

// Little-endian; the caller must make sure bytes at and at + 1 exist.
std::uint16_t u16(std::string_view d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      (static_cast<unsigned char>(d[at + 1]) << 8));
}

std::uint32_t u32(std::string_view d, std::size_t at) {
    return static_cast<std::uint32_t>(u16(d, at)) |
           (static_cast<std::uint32_t>(u16(d, at + 2)) << 16);
}

// Example: U+00E9 takes the two-byte branch and gives C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// BIFF8 characters: one byte each (the low half of UTF-16) or UTF-16LE.
class Utf16Text {
public:
    // Reads up to `count` characters from data at `at`; answers how many were read.
    std::size_t read(std::string_view data, std::size_t at, std::size_t count, bool wide) {
        // Stops short when data runs out, so the caller can go on in the next CONTINUE record with
        // the remaining count.
        std::size_t done = 0;
        while (done < count) {
            std::uint32_t unit = 0;
            if (wide) {
                if (at + 2 > data.size())
                    break;
                unit = u16(data, at);
                at += 2;
            } else {
                if (at >= data.size())
                    break;
                unit = static_cast<unsigned char>(data[at]);
                at += 1;
            }
            push(unit);
            ++done;
        }
        return done;
    }
    // A high surrogate left without its low half turns into U+FFFD; the text is moved out, so the
    // object is spent afterwards.
    std::string finish() {
        if (high_)
            appendUtf8(text_, 0xFFFD);
        high_ = 0;
        return std::move(text_);
    }

private:
    void push(std::uint32_t unit) {
        // A high surrogate waits in high_, which persists across read calls, so a pair split over
        // two records still joins. Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (high_)
                appendUtf8(text_, 0xFFFD);
            high_ = unit;
            return;
        }
        // A low surrogate with no high one before it becomes U+FFFD.
        if (unit >= 0xDC00 && unit < 0xE000) {
            if (high_)
                appendUtf8(text_, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
            else
                appendUtf8(text_, 0xFFFD);
            high_ = 0;
            return;
        }
        if (high_)
            appendUtf8(text_, 0xFFFD);
        high_ = 0;
        appendUtf8(text_, unit);
    }
    std::string text_;
    std::uint32_t high_ = 0;
};

// Each record is a 2-byte id and a 2-byte length, then its data; the first record that runs past
// the end is dropped along with everything after it.
std::vector<Record> splitRecords(const std::string& stream) {
    std::vector<Record> records;
    std::string_view all(stream);
    for (std::size_t at = 0; at + 4 <= all.size();) {
        std::uint16_t id = u16(all, at);
        std::uint16_t length = u16(all, at + 2);
        if (at + 4 + length > all.size())
            break;
        records.push_back({at, id, all.substr(at + 4, length)});
        at += 4 + static_cast<std::size_t>(length);
    }
    return records;
}

// Layout: 4-byte BOF offset, two option bytes, the character count at 6, then in BIFF8 an option
// byte at 7 whose bit 0 means two-byte characters.
std::string sheetName(std::string_view data, bool biff8) {
    if (data.size() < 8)
        return {};
    std::size_t count = static_cast<unsigned char>(data[6]);
    if (!biff8)
        return decodeLegacyText(data.substr(7, std::min(count, data.size() - 7)));
    bool wide = (static_cast<unsigned char>(data[7]) & 0x01) != 0;
    Utf16Text text;
    text.read(data, 8, count, wide);
    return text.finish();
}

// The STRING record after a formula with a text result, with its CONTINUE records.
CellText formulaString(const std::vector<Record>& records, std::size_t index, bool biff8) {
    // Only a STRING record directly after the FORMULA counts; anything else gives no value.
    if (index >= records.size() || records[index].id != kString)
        return std::nullopt;
    std::string_view data = records[index].data;
    if (data.size() < 2)
        return std::nullopt;
    std::size_t count = u16(data, 0);
    if (!biff8)
        return decodeLegacyText(data.substr(2, std::min(count, data.size() - 2)));
    if (data.size() < 3)
        return std::nullopt;
    Utf16Text text;
    // The BIFF8 option byte sits at 2, so the characters begin at 3.
    std::size_t done = text.read(data, 3, count, (static_cast<unsigned char>(data[2]) & 1) != 0);
    for (std::size_t next = index + 1;
         done < count && next < records.size() && records[next].id == kContinue; ++next) {
        std::string_view more = records[next].data;
        if (more.empty())
            break;
        // Each CONTINUE begins with an option byte of its own, so its characters start at 1 and
        // may change width.
        done += text.read(more, 1, count - done, (static_cast<unsigned char>(more[0]) & 1) != 0);
    }
    return text.finish();
}

} // namespace

// The first BOF sets the version and opens the globals; each later BOF is looked up by its offset,
// and one not named by a BOUNDSHEET gets no formula list, so its formulas are skipped.
BiffExtras parseBiffRecords(const std::string& stream) {
    BiffExtras extras;
    std::vector<Record> records = splitRecords(stream);
    std::map<std::size_t, std::string> sheetAt; // BOF offset -> worksheet name
    bool biff8 = true;
    bool inGlobals = false;
    std::vector<FormulaCell>* current = nullptr;
    bool first = true;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        switch (r.id) {
        case kBof: {
            if (first && r.data.size() >= 2)
                biff8 = u16(r.data, 0) == kBiff8;
            inGlobals = first;
            first = false;
            auto it = sheetAt.find(r.offset);
            // operator[] creates the entry, so a mapped worksheet appears even with no formulas;
            // pointers into a std::map stay valid as later entries are inserted.
            current = it == sheetAt.end() ? nullptr : &extras.formulas[it->second];
            break;
        }
        case kEof:
            current = nullptr;
            inGlobals = false;
            break;
        case kFilePass:
            if (inGlobals)
                extras.encrypted = true;
            break;
        case kBoundSheet:
            // Depends on biff8 having been set by the first BOF, which precedes every BOUNDSHEET.
            if (inGlobals && r.data.size() >= 6)
                sheetAt[u32(r.data, 0)] = sheetName(r.data, biff8);
            break;
        case kFormula: {
            // 14 bytes: row, column, a 2-byte field, then the 8-byte result.
            if (!current || r.data.size() < 14)
                break;
            FormulaCell cell;
            cell.row = u16(r.data, 0);
            cell.column = u16(r.data, 2);
            std::string_view result = r.data.substr(6, 8);
            // 0xFFFF in the result's last two bytes marks a non-number; byte 0 then gives the kind
            // and byte 2 holds a boolean's value.
            if (u16(result, 6) == 0xFFFF) {
                switch (static_cast<unsigned char>(result[0])) {
                case 0:
                    cell.value = formulaString(records, i + 1, biff8);
                    break;
                case 1:
                    cell.value = booleanText(result[2] != 0);
                    break;
                case 3:
                    cell.value = std::string();
                    break;
                default: // an error value reads as empty
                    break;
                }
            } else {
                double value = 0;
                // memcpy reads the eight bytes as a double without needing an aligned address.
                std::memcpy(&value, result.data(), sizeof value);
                cell.value = numberText(value);
            }
            current->push_back(std::move(cell));
            break;
        }
        default:
            break;
        }
    }
    return extras;
}

BiffExtras readBiffExtras(const std::string& path) {
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
    if (!input) {
        if (error)
            g_error_free(error);
        throw WorkbookReadError("cannot open the file");
    }
    // The compound file is opened over the input; the input's own reference is dropped right
    // after, and the same is done with the file once the stream has been taken from it.
    GsfInfile* file = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (!file) {
        if (error)
            g_error_free(error);
        throw WorkbookReadError("not a compound file");
    }
    GsfInput* workbook = gsf_infile_child_by_name(file, "Workbook");
    // "Book" is where Excel 5.0/95 keeps the workbook stream.
    if (!workbook)
        workbook = gsf_infile_child_by_name(file, "Book");
    g_object_unref(file);
    if (!workbook)
        throw WorkbookReadError("no workbook stream");
    std::string stream;
    gsf_off_t size = gsf_input_size(workbook);
    // A negative size means libgsf could not tell it; the stream is then reported as damaged.
    bool ok = size >= 0;
    if (ok) {
        stream.resize(static_cast<std::size_t>(size));
        // Read in 64 KiB pieces; a failed read ends the loop, and the stream is released before
        // the throw.
        constexpr std::size_t kChunk = 1 << 16;
        for (std::size_t at = 0; at < stream.size() && ok; at += kChunk) {
            std::size_t n = std::min(kChunk, stream.size() - at);
            ok = gsf_input_read(workbook, n, reinterpret_cast<guint8*>(stream.data() + at)) !=
                 nullptr;
        }
    }
    g_object_unref(workbook);
    if (!ok)
        throw WorkbookReadError("damaged workbook stream");
    return parseBiffRecords(stream);
}

} // namespace tolvex::workbook
