/*
 * Product B's upload window: an UploadWindow for B with its own object name, nothing else.
 */
#include "frmTolvex_Upload_LumoraPos.h"

namespace tolvex::upload {

frmTolvex_Upload_LumoraPos::frmTolvex_Upload_LumoraPos(QWidget* parent)
    : UploadWindow(Product::B, parent) {
    setObjectName(QStringLiteral("frmTolvex_Upload_LumoraPos"));
}

} // namespace tolvex::upload
