/*
 * Product C's upload window: an UploadWindow for C with its own object name.
 */
#include "frmTolvex_Upload_Brenvo.h"

namespace tolvex::upload {

frmTolvex_Upload_Brenvo::frmTolvex_Upload_Brenvo(QWidget* parent)
    : UploadWindow(Product::C, parent) {
    setObjectName(QStringLiteral("frmTolvex_Upload_Brenvo"));
}

} // namespace tolvex::upload
