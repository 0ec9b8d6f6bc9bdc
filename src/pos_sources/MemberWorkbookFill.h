#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolvex {

// What the window shows of a running fill.
struct MemberWorkbookFillView {
    // The progress bar at current of total (show true), or hidden (show false).
    std::function<void(bool show, std::int64_t total, std::int64_t current)> progress;
    // The number of qualifying workbook rows, known before the first row is handed on.
    std::function<void(std::int64_t total)> total;
    // Lets pending window messages through once; false when the window is gone by then.
    std::function<bool()> letMessagesThrough;
};

enum class FillResult {
    Filled,    // Member_ZQ emptied and every qualifying row handed on
    Failed,    // logged as "Post_Member_ZQ_From_Excel"
    Abandoned, // the window went away while messages were let through
};

// The workbook query of the fill: the rows of the sheet with more than 8 characters under
// "휴대전화". The sheet name goes inside the brackets with every "]" doubled.
std::string workbookMemberQuery(const std::string& sheetName);

// Product E's workbook fill: empties Member_ZQ on PosConn, reads the qualifying rows of the
// sheet on ExcelConn and hands each row's third cell (the name) and eighth cell (the mobile
// number), as text with an empty cell as the empty text, to POST_Member_ZQ, whose answer is
// not looked at. Messages are let through once per row. ExcelConn is released in every
// outcome; a failure writes one error-log line with the statement in use and tells the view
// nothing more than to hide the bar. Abandoned touches the view no more after the window went.
FillResult fillMemberZqFromWorkbook(const std::string& sheetName,
                                    const MemberWorkbookFillView& view);

} // namespace tolvex
