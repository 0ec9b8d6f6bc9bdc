#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

namespace tolvex::forms {
class PictureArray;
class PictureButton;
} // namespace tolvex::forms

namespace tolvex::signin {

// The POS chooser: six tiles, one per POS number. A product tile opens its upload window,
// stores its number as POS/PROGRAM_ID and closes the chooser; tile 4 only shows a notice.
class MainForm : public QWidget {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);

    // "Tolvex Ferrix for Pos Data ver " and the version as major.minor.revision.
    static QString titleFor(int major, int minor, int revision);
    // The upload window of a tile, empty for tile 4 (and any number without a window).
    static QString uploadWindowOf(int tile);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void imgPos_Click(int tile);

    QPixmap background_;
    forms::PictureArray* imgPos1 = nullptr;
    forms::PictureArray* imgPos2 = nullptr;
    std::array<forms::PictureButton*, 7> imgPos{}; // 1 to 6
};

} // namespace tolvex::signin
