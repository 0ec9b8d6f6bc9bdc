/*
 * Fills the staging table Member_ZQ from a workbook sheet. It empties the table on PosConn, reads
 * the sheet's qualifying rows whole on ExcelConn, and passes each row's name and mobile cells to
 * POST_Member_ZQ. Meanwhile it drives the window's progress bar through MemberWorkbookFillView.
 */
#include "pos_sources/MemberWorkbookFill.h"

#include "core/ErrorNumbers.h"
#include "pos_sources/DbErrorLog.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/workbook/modExcel.h"

namespace tolvex {

namespace {

const char* const kEmptyStagingTable = "Delete from Member_ZQ";

// The cells are read by position, not by header.
constexpr std::size_t kNameCell = 2;
constexpr std::size_t kMobileCell = 7;

std::string cellText(const Row& row, std::size_t cell) {
    // A row shorter than the cell asked for raises item-not-found. That ends the whole fill as
    // Failed, after the earlier rows were already posted.
    if (cell >= row.size())
        throw DbError(errors::kItemNotFound,
                      "Item cannot be found in the collection corresponding to the "
                      "requested name or ordinal.");
    return fieldText(row[cell]).value_or(std::string());
}

template <typename Connection> Connection& open(const std::unique_ptr<Connection>& connection) {
    // An unset connection and one that is set but not open are both treated as closed.
    if (!connection || !connection->isOpen())
        throw closedConnectionError();
    return *connection;
}

} // namespace

std::string workbookMemberQuery(const std::string& sheetName) {
    std::string bracketed;
    for (char c : sheetName) {
        bracketed += c;
        // Doubling "]" keeps the name inside the brackets: "Sheet]1" becomes "[Sheet]]1]".
        if (c == ']')
            bracketed += ']';
    }
    return "SELECT * From [" + bracketed + "] WHERE LEN([휴대전화]) > 8";
}

FillResult fillMemberZqFromWorkbook(const std::string& sheetName,
                                    const MemberWorkbookFillView& view) {
    std::string statement = kEmptyStagingTable;
    try {
        open(PosConn).execute(kEmptyStagingTable);
        statement = workbookMemberQuery(sheetName);
        // Read whole, so that the total is known before the first row.
        const RecordSet rows = open(ExcelConn).query(statement, {});
        const auto total = static_cast<std::int64_t>(rows.rows.size());
        // The bar is hidden first; with no qualifying rows it stays hidden and total is never
        // called.
        view.progress(false, 0, 0);
        if (total >= 1) {
            view.total(total);
            // i counts from 1, so after the last of 3 rows the bar shows 3 of 3.
            for (std::int64_t i = 1; i <= total; ++i) {
                const Row& row = rows.rows[static_cast<std::size_t>(i - 1)];
                // POST_Member_ZQ logs its own failures; the fill goes on with the next row.
                POST_Member_ZQ(cellText(row, kNameCell), cellText(row, kMobileCell));
                view.progress(true, total, i);
                if (!view.letMessagesThrough()) {
                    // The bar is left as it is, since the window is gone.
                    ExcelConn.reset();
                    return FillResult::Abandoned;
                }
            }
            view.progress(false, 0, 0);
        }
        ExcelConn.reset();
        return FillResult::Filled;
    } catch (...) {
        ExcelConn.reset();
        logCurrentError("Post_Member_ZQ_From_Excel", statement);
    }
    view.progress(false, 0, 0);
    return FillResult::Failed;
}

} // namespace tolvex
