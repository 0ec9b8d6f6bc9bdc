#pragma once

#include "core/CurrentError.h"
#include "core/FieldValue.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvex {

// A driver or provider error: its number and description, as the error log records them.
struct DbError : NumberedError {
    DbError(long number, const std::string& description)
        : NumberedError(number, description), number(number) {}
    long number;
};

// What a statement on a connection that is not open raises.
DbError closedConnectionError();

using Row = std::vector<FieldValue>;

struct RecordSet {
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// One open connection to a POS database, whatever the provider behind it. Statements take
// their parameters bound in order to "?" markers; text arrives and leaves as UTF-8.
class PosConnection {
public:
    virtual ~PosConnection() = default;

    virtual bool isOpen() const = 0;

    // All rows of a statement's first result, as queryEach reads them. Throws DbError.
    virtual RecordSet query(const std::string& sql, const std::vector<FieldValue>& params = {});

    // Forward-only reading: calls onRow for each row, stops early when it answers false.
    // Answers the column names. Throws DbError.
    virtual std::vector<std::string> queryEach(const std::string& sql,
                                               const std::vector<FieldValue>& params,
                                               const std::function<bool(const Row&)>& onRow) = 0;

    // A statement without a result (DDL, INSERT, DELETE): rows affected, -1 when unknown.
    // Throws DbError.
    virtual long long execute(const std::string& sql,
                              const std::vector<FieldValue>& params = {}) = 0;
};

// A connection that was never opened or failed to open.
class ClosedConnection final : public PosConnection {
public:
    bool isOpen() const override { return false; }
    std::vector<std::string> queryEach(const std::string&, const std::vector<FieldValue>&,
                                       const std::function<bool(const Row&)>&) override;
    long long execute(const std::string&, const std::vector<FieldValue>&) override;
};

// The shared connection to the POS database: empty at start, replaced by every connector call.
extern std::unique_ptr<PosConnection> PosConn;

// Set by the SQL Server windows right before they connect: the server text is "(local)" or
// "127.0.0.1", so the connectors use integrated security.
extern bool DbIsLocal;

// True exactly for the trimmed texts "(local)" and "127.0.0.1".
bool isLocalServerText(const std::string& server);

} // namespace tolvex
