/*
 * Product D's upload window: an UploadWindow for D with its own object name.
 */
#include "frmTolvex_Upload_ZELT.h"

namespace tolvex::upload {

frmTolvex_Upload_ZELT::frmTolvex_Upload_ZELT(QWidget* parent) : UploadWindow(Product::D, parent) {
    setObjectName(QStringLiteral("frmTolvex_Upload_ZELT"));
}

} // namespace tolvex::upload
