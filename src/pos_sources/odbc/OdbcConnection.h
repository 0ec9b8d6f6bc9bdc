#pragma once

#include "platform/SocketWatch.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/odbc/OdbcTranslator.h"

#include <sql.h>

#include <memory>
#include <string>

namespace tolvex {

// A PosConnection over the unixODBC driver manager. Statements run with "?" parameters
// bound in order; text columns come back as UTF-8 whatever the session's code page.
class OdbcConnection final : public PosConnection {
public:
    explicit OdbcConnection(DriverText text, OdbcTimeouts timeouts = {});
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Throws DbError with the driver's number and text when the login fails.
    void open(const std::string& odbcConnectionString);

    bool isOpen() const override { return open_; }
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override;
    long long execute(const std::string& sql, const std::vector<FieldValue>& params = {}) override;

private:
    class Statement;
    std::string toDriver(const std::string& utf8) const;
    std::string fromDriver(const std::string& bytes) const;

    DriverText text_;
    OdbcTimeouts timeouts_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool open_ = false;
    // Bounds each step of a statement on the driver's socket (see open()).
    std::unique_ptr<SocketWatch> watch_;
};

} // namespace tolvex
