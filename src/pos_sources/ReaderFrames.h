#pragma once

#include "pos_sources/TableSource.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

// The file reader program's pipes carry frames of a tag byte, a 32-bit length and the
// payload. A request on its input asks for the list of tables or for one table by name.
// An answer on its output: a table goes across as its head, its rows in batches and an end
// mark with the row count, so that neither side ever holds the whole table; a list of tables
// or an error text is one frame. Alive frames say that a long read is still getting on. An
// answer is whole only with its last frame: a reader that dies midway leaves none.
// The answer at the open sends the tables the reader reads at once (a workbook's first sheet)
// one after another, each table's rows as they are read: a table may gain columns between its
// rows (the rows before read NULL there), a fresh start drops every table sent before it, and
// the list of every table ends the answer.
class AnswerWriter {
public:
    // send takes each batch of whole frames; once it answers false, nothing more is sent.
    explicit AnswerWriter(std::function<bool(std::string_view)> send);

    void tableList(const std::vector<std::string>& names);
    void tableHead(const std::string& name, const std::vector<TableColumn>& columns);
    // The values of one row, in column order, then endRow.
    void null();
    void integer(std::int64_t value);
    void real(double value);
    void text(std::string_view value);
    void endRow();
    // Columns added right of the table's columns, for the rows that follow.
    void widen(const std::vector<TableColumn>& columns);
    void tableEnd();
    // Drops what this answer sent so far: the tables come again from the start.
    void restart();
    void error(const std::string& message);
    // Sends an alive frame when nothing went out for a second.
    void alive();

    // False once sending failed.
    bool sent() const { return ok_; }

private:
    void beginFrame(char tag);
    void endFrame();
    void endRowsFrame();
    void flush();

    std::function<bool(std::string_view)> send_;
    std::string buffer_;
    std::size_t frameStart_ = 0;
    std::size_t rowsFrameStart_ = std::string::npos;
    std::uint32_t rowsInFrame_ = 0;
    std::uint64_t rows_ = 0;
    std::chrono::steady_clock::time_point lastSent_;
    bool ok_ = true;
};

// An answer whose bytes do not decode, or that asks for more than any file's table needs.
struct GarbledAnswer : TableReadError {
    using TableReadError::TableReadError;
};

// Takes the answer as it arrives and hands on what it holds. Throws TableReadError for an
// error answer, GarbledAnswer for bytes that do not decode or pass a bound: a frame, a table's
// columns, a list's names and the text of the rows are bounded before anything is held.
class AnswerReader {
public:
    // SQLite's default bound on a table's columns.
    static constexpr std::size_t kMaxTableColumns = 2000;
    // More names than any file's list of tables holds.
    static constexpr std::size_t kMaxTables = 65536;

    struct Handler {
        std::function<void(std::vector<std::string>)> tableList;
        std::function<void(const std::vector<TableColumn>&)> tableHead;
        std::function<void(const TableRow&)> row;
    };
    // The answer at the open: the name of each table before its head, the columns it
    // gains, its end, and the fresh start that drops the tables handed on before.
    struct AtOpenHandler {
        std::function<void(const std::string&)> tableName;
        std::function<void(const std::vector<TableColumn>&)> widen;
        std::function<void()> tableEnd;
        std::function<void()> restart;
    };
    explicit AnswerReader(Handler handler) : handler_(std::move(handler)) {}
    AnswerReader(Handler handler, AtOpenHandler every)
        : handler_(std::move(handler)), every_(std::move(every)), atOpen_(true) {}

    // The most columns a table may have (SQLite's limit unless set lower).
    void limitColumns(std::size_t columns) { maxColumns_ = columns; }
    // The most bytes of text the rows may bring.
    void limitText(std::uint64_t bytes) { maxText_ = bytes; }
    // The bytes of text the rows brought so far (since a fresh start dropped those before).
    std::uint64_t textBytes() const { return text_; }

    void feed(std::string_view bytes);
    // True once the last frame of a list or a table arrived.
    bool complete() const { return complete_; }

private:
    void frame(char tag, std::string_view payload);
    void rows(std::string_view payload);

    Handler handler_;
    AtOpenHandler every_;
    bool atOpen_ = false;
    std::string pending_;
    std::size_t columns_ = 0;
    bool headSeen_ = false;
    bool complete_ = false;
    std::uint64_t rows_ = 0;
    TableRow row_;
    std::size_t maxColumns_ = kMaxTableColumns;
    std::uint64_t maxText_ = UINT64_MAX;
    std::uint64_t text_ = 0;
};

enum class Request : char { List = 'l', Table = 't', AtOpen = 'a' };
std::string encodeRequest(Request request, const std::string& tableName = {});
// Takes a request off the front of bytes once it is whole: false while it is not. Throws
// TableReadError for bytes that are no request.
bool takeRequest(std::string& bytes, Request& request, std::string& tableName);

// Whole answers, for the tests and the fuzz target.
std::string encodeTableList(const std::vector<std::string>& names);
std::string encodeError(const std::string& message);

} // namespace tolvex
