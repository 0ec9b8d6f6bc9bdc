/*
 * Encodes and decodes the frames that pass between this program and the file reader. AnswerWriter
 * appends frames to one buffer and patches length and row-count placeholders as values arrive. It
 * sends whole frames at a table's end, at each 64 KiB batch, and with list, restart, error and
 * alive frames. AnswerReader buffers incoming bytes, cuts them into frames, uses headSeen_,
 * atOpen_ and complete_ to accept only frames in a valid order, and bounds sizes before holding
 * anything. Requests share the tag-and-length layout, and numbers go in this machine's byte order,
 * so both ends must share it.
 */
#include "pos_sources/ReaderFrames.h"

#include <cstring>

namespace tolvex {

namespace {

// One of these bytes opens each frame; the reader treats any other tag as garbled.
enum Tag : char {
    kList = 'L',
    kHead = 'T',
    kRows = 'R',
    kEnd = 'E',
    kError = 'X',
    kAlive = 'P',
    kWiden = 'W',
    kRestart = 'Z',
};
// Each value in a rows frame starts with one of these bytes: int and real carry 8 bytes, and text
// carries a 32-bit length and its bytes.
enum ValueTag : std::uint8_t { kNull = 0, kInt = 1, kReal = 2, kText = 3 };

// One tag byte and a 32-bit payload length.
constexpr std::size_t kFrameHeader = 5;
// A batch of rows goes out once it holds this much.
constexpr std::size_t kBatchBytes = 64 * 1024;
// A frame holds one batch of rows and a row past it: no row of a file we read comes near
// this (255 cells of a sheet's 32,767 characters, or of an Access memo, are far below).
constexpr std::uint32_t kMaxFrame = 64u << 20;

// The value's bytes as held in memory.
void putU32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void putU64(std::string& out, std::uint64_t v) {
    out.append(reinterpret_cast<const char*>(&v), 8);
}
// A text prefixed by its length as 32 bits.
void putText(std::string& out, std::string_view s) {
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s.data(), s.size());
}

[[noreturn]] void garbled(const char* what) {
    throw GarbledAnswer(std::string("The file reader gave ") + what + ".");
}

// Reads a payload front to back; any read that would pass the end throws GarbledAnswer.
class Cursor {
public:
    explicit Cursor(std::string_view in) : in_(in) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
    std::uint32_t u32() { return load<std::uint32_t>(); }
    std::uint64_t u64() { return load<std::uint64_t>(); }
    std::string_view text() {
        std::uint32_t n = u32();
        return {take(n), n};
    }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    template <typename T> T load() {
        T v;
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    const char* take(std::size_t n) {
        // Compared with what is left rather than with pos_ + n, which could overflow for a huge n.
        if (n > in_.size() - pos_)
            garbled("an incomplete answer");
        const char* p = in_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::string_view in_;
    std::size_t pos_ = 0;
};

// A column count, then each column's kind and name; at most most columns.
std::vector<TableColumn> columnsOf(Cursor& in, bool head, std::size_t most) {
    std::uint32_t count = in.u32();
    // The count is checked before the loop, so a huge count fails before any column is read.
    if (count > most)
        garbled("a table of too many columns");
    std::vector<TableColumn> columns;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t kind = in.u8();
        // Column kinds run from 1 to 6; 0 and anything higher are rejected.
        if (kind < 1 || kind > 6)
            garbled("an unknown column kind");
        columns.push_back({std::string(in.text()), static_cast<ColumnKind>(kind)});
    }
    // The payload must end after the columns, and a head needs at least one column, while a widen
    // may add none.
    if (!in.atEnd() || (head && count == 0))
        garbled("an answer of another kind");
    return columns;
}

} // namespace

AnswerWriter::AnswerWriter(std::function<bool(std::string_view)> send)
    : send_(std::move(send)), lastSent_(std::chrono::steady_clock::now()) {}

void AnswerWriter::beginFrame(char tag) {
    // The length goes in as 0 and endFrame patches it once the payload is in.
    frameStart_ = buffer_.size();
    buffer_.push_back(tag);
    putU32(buffer_, 0);
}

void AnswerWriter::endFrame() {
    // Only the payload is counted: a tag followed by 20 payload bytes records 20.
    auto length = static_cast<std::uint32_t>(buffer_.size() - frameStart_ - kFrameHeader);
    std::memcpy(buffer_.data() + frameStart_ + 1, &length, 4);
}

void AnswerWriter::endRowsFrame() {
    // The rows frame keeps its own start because frames begun while it is open move frameStart_.
    if (rowsFrameStart_ == std::string::npos)
        return;
    frameStart_ = rowsFrameStart_;
    endFrame();
    rowsFrameStart_ = std::string::npos;
}

void AnswerWriter::flush() {
    // Once a send fails nothing more goes out, yet the buffer is still emptied so it does not
    // grow.
    if (ok_ && !buffer_.empty())
        ok_ = send_(buffer_);
    buffer_.clear();
    // This is reset even when nothing was sent, so alive waits a second from any flush.
    lastSent_ = std::chrono::steady_clock::now();
}

void AnswerWriter::tableList(const std::vector<std::string>& names) {
    beginFrame(kList);
    putU32(buffer_, static_cast<std::uint32_t>(names.size()));
    for (const auto& name : names)
        putText(buffer_, name);
    endFrame();
    flush();
}

namespace {

void putColumns(std::string& out, const std::vector<TableColumn>& columns) {
    putU32(out, static_cast<std::uint32_t>(columns.size()));
    for (const auto& column : columns) {
        out.push_back(static_cast<char>(column.kind));
        putText(out, column.name);
    }
}

} // namespace

void AnswerWriter::tableHead(const std::string& name, const std::vector<TableColumn>& columns) {
    // The head is not flushed: it leaves with the first batch or with the end frame.
    beginFrame(kHead);
    putText(buffer_, name);
    putColumns(buffer_, columns);
    endFrame();
    // rows_ counts this table's rows for its end frame.
    rows_ = 0;
}

void AnswerWriter::widen(const std::vector<TableColumn>& columns) {
    // The rows gathered so far are closed first, since they hold only the earlier columns.
    endRowsFrame();
    beginFrame(kWiden);
    putColumns(buffer_, columns);
    endFrame();
}

void AnswerWriter::restart() {
    // What is still here was never sent; what was sent is dropped by the frame.
    buffer_.clear();
    rowsFrameStart_ = std::string::npos;
    rows_ = 0;
    beginFrame(kRestart);
    endFrame();
    flush();
}

void AnswerWriter::null() {
    // The first value of a batch opens a rows frame with a row count of 0; later values append to
    // that frame.
    if (rowsFrameStart_ == std::string::npos) {
        beginFrame(kRows);
        rowsFrameStart_ = frameStart_;
        putU32(buffer_, 0);
        rowsInFrame_ = 0;
    }
    buffer_.push_back(static_cast<char>(kNull));
}

void AnswerWriter::integer(std::int64_t value) {
    // A null tag is written and then overwritten, so the rows frame is opened in one place only.
    null();
    buffer_.back() = static_cast<char>(kInt);
    putU64(buffer_, static_cast<std::uint64_t>(value));
}

void AnswerWriter::real(double value) {
    null();
    buffer_.back() = static_cast<char>(kReal);
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    putU64(buffer_, bits);
}

void AnswerWriter::text(std::string_view value) {
    null();
    buffer_.back() = static_cast<char>(kText);
    putText(buffer_, value);
}

void AnswerWriter::endRow() {
    if (rowsFrameStart_ == std::string::npos) { // a row of no columns cannot be
        null();
        // This opens the rows frame without leaving a value behind.
        buffer_.pop_back();
    }
    ++rowsInFrame_;
    ++rows_;
    // The row count is patched after every row, so the frame is valid whenever it is closed.
    std::memcpy(buffer_.data() + rowsFrameStart_ + kFrameHeader, &rowsInFrame_, 4);
    // A frame thus holds the rows up to 64 KiB plus the row that crossed it, far below kMaxFrame.
    if (buffer_.size() >= kBatchBytes) {
        endRowsFrame();
        flush();
    }
}

void AnswerWriter::tableEnd() {
    endRowsFrame();
    beginFrame(kEnd);
    // The reader compares this count with the rows it decoded.
    putU64(buffer_, rows_);
    endFrame();
    flush();
}

void AnswerWriter::error(const std::string& message) {
    // Whatever was under way is dropped: the error is the whole answer that counts.
    buffer_.clear();
    rowsFrameStart_ = std::string::npos;
    beginFrame(kError);
    putText(buffer_, message);
    endFrame();
    flush();
}

void AnswerWriter::alive() {
    // At most one alive frame goes out a second, timed from the last flush of any kind.
    if (std::chrono::steady_clock::now() - lastSent_ < std::chrono::seconds(1))
        return;
    // Rows gathered so far go first, so the alive frame does not split their frame.
    endRowsFrame();
    beginFrame(kAlive);
    endFrame();
    flush();
}

void AnswerReader::feed(std::string_view bytes) {
    pending_.append(bytes.data(), bytes.size());
    std::size_t pos = 0;
    // Each turn handles one whole frame; a frame split across feeds waits in pending_.
    while (pending_.size() - pos >= kFrameHeader) {
        std::uint32_t length;
        std::memcpy(&length, pending_.data() + pos + 1, 4);
        // The length is checked before waiting for the payload, so a length past 64 MiB fails at
        // once instead of buffering.
        if (length > kMaxFrame)
            garbled("an answer of an impossible size");
        if (pending_.size() - pos - kFrameHeader < length)
            break;
        // Any whole frame after the last one is rejected.
        if (complete_)
            garbled("an answer with trailing bytes");
        frame(pending_[pos], std::string_view(pending_).substr(pos + kFrameHeader, length));
        pos += kFrameHeader + length;
    }
    // Consumed frames are erased once per feed rather than once per frame.
    pending_.erase(0, pos);
    if (complete_ && !pending_.empty())
        garbled("an answer with trailing bytes");
}

void AnswerReader::frame(char tag, std::string_view payload) {
    Cursor in(payload);
    switch (tag) {
    case kAlive:
        return;
    case kError:
        // An error frame ends the read by throwing its text.
        throw TableReadError(std::string(in.text()));
    case kList: {
        // A list cannot arrive while a table is open; it is always the last frame of an answer.
        if (headSeen_)
            garbled("an answer of another kind");
        std::uint32_t count = in.u32();
        if (count > kMaxTables)
            garbled("a list of too many tables");
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < count; ++i)
            names.emplace_back(in.text());
        if (!in.atEnd())
            garbled("an answer with trailing bytes");
        complete_ = true;
        if (handler_.tableList)
            handler_.tableList(std::move(names));
        return;
    }
    case kHead: {
        // A new head while a table is open is out of order.
        if (headSeen_)
            garbled("an answer of another kind");
        std::string name(in.text());
        std::vector<TableColumn> columns = columnsOf(in, true, maxColumns_);
        headSeen_ = true;
        rows_ = 0;
        columns_ = columns.size();
        // row_ holds one value per column and is reused for every row.
        row_.assign(columns_, FieldValue{});
        if (every_.tableName)
            every_.tableName(name);
        if (handler_.tableHead)
            handler_.tableHead(columns);
        return;
    }
    case kWiden: {
        // Widening is valid only at the open and only inside a table.
        if (!headSeen_ || !atOpen_)
            garbled("an answer of another kind");
        std::vector<TableColumn> columns =
            columnsOf(in, false, maxColumns_ > columns_ ? maxColumns_ - columns_ : 0);
        columns_ += columns.size();
        row_.resize(columns_);
        if (every_.widen)
            every_.widen(columns);
        return;
    }
    case kRestart:
        if (!atOpen_ || !in.atEnd())
            garbled("an answer of another kind");
        // The table under way is dropped along with the ones before it.
        headSeen_ = false;
        rows_ = 0;
        text_ = 0; // the rows sent before are dropped
        if (every_.restart)
            every_.restart();
        return;
    case kRows:
        if (!headSeen_)
            garbled("an answer of another kind");
        rows(payload);
        return;
    case kEnd:
        // The end must carry the exact number of rows decoded, so a lost batch is caught.
        if (!headSeen_ || in.u64() != rows_ || !in.atEnd())
            garbled("an incomplete answer");
        headSeen_ = false;
        if (every_.tableEnd)
            every_.tableEnd();
        // The answer at the open ends with the list of every table.
        complete_ = !atOpen_;
        return;
    default:
        garbled("an answer of another kind");
    }
}

void AnswerReader::rows(std::string_view payload) {
    Cursor in(payload);
    // Each row holds exactly columns_ values, each with its own tag.
    std::uint32_t count = in.u32();
    for (std::uint32_t n = 0; n < count; ++n) {
        for (std::size_t i = 0; i < columns_; ++i) {
            switch (in.u8()) {
            case kNull:
                row_[i] = std::monostate{};
                break;
            case kInt:
                row_[i] = static_cast<std::int64_t>(in.u64());
                break;
            case kReal: {
                std::uint64_t bits = in.u64();
                double d;
                std::memcpy(&d, &bits, 8);
                row_[i] = d;
                break;
            }
            case kText: {
                std::string_view s = in.text();
                // Text is counted across all rows since the last fresh start, so limitText bounds
                // the total, not one value.
                text_ += s.size();
                if (text_ > maxText_)
                    garbled("more text than the program holds");
                // A cell that already holds a string reuses its storage.
                if (auto* held = std::get_if<std::string>(&row_[i]))
                    held->assign(s.data(), s.size());
                else
                    row_[i].emplace<std::string>(s);
                break;
            }
            default:
                garbled("an unknown value");
            }
        }
        ++rows_;
        // handler_.row sees the same row_ each time, overwritten by the next row, so it must copy
        // what it keeps.
        if (handler_.row)
            handler_.row(row_);
    }
    if (!in.atEnd())
        garbled("an answer with trailing bytes");
}

std::string encodeRequest(Request request, const std::string& tableName) {
    // Laid out like a frame (tag, 32-bit length, name), which takeRequest reads back.
    std::string out(1, static_cast<char>(request));
    putText(out, tableName);
    return out;
}

bool takeRequest(std::string& bytes, Request& request, std::string& tableName) {
    if (bytes.size() < kFrameHeader)
        return false;
    std::uint32_t length;
    std::memcpy(&length, bytes.data() + 1, 4);
    // Tag and length are checked from the header alone, before the payload arrives.
    if ((bytes[0] != static_cast<char>(Request::List) &&
         bytes[0] != static_cast<char>(Request::Table) &&
         bytes[0] != static_cast<char>(Request::AtOpen)) ||
        length > kMaxFrame)
        garbled("a request of another kind");
    // When the request is not whole yet, bytes stay untouched for the next call.
    if (bytes.size() - kFrameHeader < length)
        return false;
    request = static_cast<Request>(bytes[0]);
    tableName.assign(bytes, kFrameHeader, length);
    bytes.erase(0, kFrameHeader + length);
    return true;
}

namespace {

// The frames that write gives an AnswerWriter, as one text.
template <typename Write> std::string framesOf(Write write) {
    // The send never fails, and each encoder flushes, so out holds the whole answer.
    std::string out;
    AnswerWriter writer([&](std::string_view bytes) {
        out.append(bytes);
        return true;
    });
    write(writer);
    return out;
}

} // namespace

std::string encodeTableList(const std::vector<std::string>& names) {
    return framesOf([&](AnswerWriter& out) { out.tableList(names); });
}

std::string encodeError(const std::string& message) {
    return framesOf([&](AnswerWriter& out) { out.error(message); });
}

} // namespace tolvex
