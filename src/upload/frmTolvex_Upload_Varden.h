/*
 * Declares product A's upload window, an UploadWindow with only a constructor.
 */
#pragma once

#include "UploadWindow.h"

namespace tolvex::upload {

class frmTolvex_Upload_Varden : public UploadWindow {
    Q_OBJECT
public:
    explicit frmTolvex_Upload_Varden(QWidget* parent = nullptr);
};

} // namespace tolvex::upload
