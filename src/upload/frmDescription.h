#pragma once

#include <QPixmap>
#include <QWidget>

namespace tolvex::upload {

// The help picture window of the workbook notice: how to re-save a member workbook in the
// Excel 97-2003 format. One picture fills it; it has no controls.
class frmDescription : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kFormName = "frmDescription";

    explicit frmDescription(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPixmap picture_;
};

} // namespace tolvex::upload
