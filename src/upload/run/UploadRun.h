#pragma once

#include "core/PosProducts.h"
#include "platform/Dialogs.h"
#include "upload/queries/SearchConditions.h"

#include <cstdint>
#include <string>

namespace tolvex::upload {

// What an upload needs of its window, asked at the moment the flow needs it; the window may be
// gone after it has let messages through, and then does nothing.
class UploadView {
public:
    virtual ~UploadView() = default;
    virtual void setUploadEnabled(bool enabled) = 0;
    // Product E: the workbook mode's state text ("1" on, "0" off), and its steps, which
    // refill the staging table; false when they ended the upload (they have shown why).
    virtual std::string workbookModeState() = 0;
    virtual bool runWorkbookSteps() = 0;
    virtual SearchConditions searchConditions() = 0;
    virtual std::string typedGroupName() = 0;
    virtual void showCountLine(const std::string& text) = 0;
    virtual void showStatusLine(const std::string& text) = 0;
    // Paints what was shown; false when the window has gone meanwhile.
    virtual bool letMessagesThrough() = 0;
};

// How an upload ended.
enum class UploadEnd {
    ConnectionFailed,
    WorkbookEnded,
    QueryFailed,
    WindowGone,
    NoMember,
    Uploaded,
    GroupExists, // the service refused the group name ("B5310")
    UploadFailed,
    Trapped, // an error ended the run; it is in the log
};

struct UploadCounts {
    UploadEnd end = UploadEnd::Trapped;
    std::int32_t found = 0;
    std::int32_t accepted = 0;
    std::int32_t refused = 0;
    std::string resultCode;
};

// The upload button's whole run (its log lines name it cmdUpload_Click) for a product: reads the
// server settings, opens PosConn with the product's connector (DbIsLocal set for SQL Server), runs
// product E's workbook steps when its mode is on, reads the members straight into the member
// document, uploads it under the group name with the splash program shown, and answers the counts.
// Message boxes and the Open-file dialog go to dialogs; the lines shown and the button's state to
// the view. useSqlServer: product B's database kind. Nothing of the members outlives the call.
UploadCounts runUpload(const PosProduct& product, bool useSqlServer, UploadView& view,
                       DialogsPort& dialogs);

} // namespace tolvex::upload
