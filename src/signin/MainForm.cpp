/*
 * Shows the POS chooser, a fixed-size window with six picture tiles in two rows of three over a
 * painted background. Clicking a tile looks up the product whose program ID equals the tile
 * number. If one exists, its upload window is shown, the number is written to the POS/PROGRAM_ID
 * setting and the chooser closes. Otherwise a notice appears and the chooser stays open.
 */
#include "signin/MainForm.h"

#include "core/PosProducts.h"
#include "core/basEnvironment.h"
#include "forms/FormRegistry.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/Pictures.h"
#include "forms/ProductWindows.h"
#include "forms/Twips.h"
#include "platform/Dialogs.h"

#include <QPainter>

namespace tolvex::signin {

QString MainForm::titleFor(int major, int minor, int revision) {
    return QStringLiteral("Tolvex Ferrix for Pos Data ver %1.%2.%3")
        .arg(major)
        .arg(minor)
        .arg(revision);
}

// A tile number doubles as a program ID. A null lookup yields an empty QString, which imgPos_Click
// treats as "no window".
QString MainForm::uploadWindowOf(int tile) {
    const PosProduct* product = posProductByProgramId(tile);
    if (!product)
        return {};
    return forms::uploadWindowName(product->product);
}

MainForm::MainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(forms::programIcon());
    background_ = forms::picture(QStringLiteral("chooser_background"));

    imgPos1 = new forms::PictureArray(this, QStringLiteral("imgPos1"));
    imgPos2 = new forms::PictureArray(this, QStringLiteral("imgPos2"));
    // Tile positions are in twips. The column is (tile - 1) % 3 and the row is picked by tile <=
    // 3. For example, tile 5 gives column 1, so left 4215 and top 3330.
    const int lefts[] = {960, 4215, 7470};
    // Both picture stores and the button array are indexed from 1 to 6, so slot 0 of imgPos stays
    // null.
    for (int tile = 1; tile <= 6; ++tile) {
        imgPos1->setPicture(tile, forms::picture(QStringLiteral("tile_%1").arg(tile)));
        imgPos2->setPicture(tile, forms::picture(QStringLiteral("tile_%1_pressed").arg(tile)));
        auto* button = new forms::PictureButton(this, QStringLiteral("imgPos(%1)").arg(tile));
        button->setPictureArrays(imgPos2, tile, imgPos1, tile);
        forms::placeTwips(button, lefts[(tile - 1) % 3], tile <= 3 ? 1170 : 3330, 2490, 1950);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &forms::PictureImage::clicked, this, [this, tile] { imgPos_Click(tile); });
        imgPos[static_cast<std::size_t>(tile)] = button;
    }
    // Runs after every tile exists, so the window is sized and titled with its controls in place.
    Form_Load();
}

void MainForm::Form_Load() {
    forms::moveToScreenTopLeft(this);
    setFixedSize(forms::clientSizeForOuterTwips(11115, 6555));
    setWindowTitle(titleFor(TOLVEX_VERSION_MAJOR, TOLVEX_VERSION_MINOR, TOLVEX_VERSION_PATCH));
}

void MainForm::imgPos_Click(int tile) {
    const QString window = uploadWindowOf(tile);
    if (window.isEmpty()) {
        showMessage("자동변환 준비중입니다.", kProgramTitle, MsgIcon::None, MsgButtons::Ok);
        return;
    }
    // The next window is shown before the chooser goes away, so a window stays on screen
    // throughout the switch.
    forms::showForm(window);
    IniFile_WR("POS", "PROGRAM_ID", std::to_string(tile), "W");
    auto& registry = forms::FormRegistry::instance();
    // If the registry holds this very instance, it is unloaded through the registry so the
    // registry drops its entry. A chooser made outside the registry is simply closed.
    if (registry.existing(objectName()) == this)
        registry.unload(objectName());
    else
        close();
}

void MainForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The grey fill shows wherever the background picture does not cover the client area.
    painter.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
    painter.drawPixmap(0, 0, background_);
}

} // namespace tolvex::signin
