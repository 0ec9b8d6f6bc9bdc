/*
 * Product A's upload window: an UploadWindow for A with its own object name.
 */
#include "frmTolvex_Upload_Varden.h"

namespace tolvex::upload {

frmTolvex_Upload_Varden::frmTolvex_Upload_Varden(QWidget* parent)
    : UploadWindow(Product::A, parent) {
    setObjectName(QStringLiteral("frmTolvex_Upload_Varden"));
}

} // namespace tolvex::upload
