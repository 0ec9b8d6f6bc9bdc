/*
 * Product E's upload window: an UploadWindow for E with its own object name.
 */
#include "frmTolvex_Upload.h"

namespace tolvex::upload {

frmTolvex_Upload::frmTolvex_Upload(QWidget* parent) : UploadWindow(Product::E, parent) {
    setObjectName(QStringLiteral("frmTolvex_Upload"));
}

} // namespace tolvex::upload
