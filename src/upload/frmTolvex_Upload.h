/*
 * Declares product E's upload window, an UploadWindow with only a constructor.
 */
#pragma once

#include "UploadWindow.h"

namespace tolvex::upload {

class frmTolvex_Upload : public UploadWindow {
    Q_OBJECT
public:
    explicit frmTolvex_Upload(QWidget* parent = nullptr);
};

} // namespace tolvex::upload
