#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tolvex::forms {

// The program's pictures, drawn from the SVG sources compiled in, at their own size in
// logical pixels (sharp on high-dpi screens). An unknown name gives a null pixmap.
//
// Names (size in pixels):
//  shared:  check_on, check_off (13x13: ListImages 4 and 5); warning_sign (21x22);
//           program_icon (32x32)
//  upload:  upload_background (732x402); upload_button(_pressed) (107x25);
//           config_button(_pressed), addresslist_button(_pressed), payment_button(_pressed),
//           sendmessage_button(_pressed) (108x39); detail_button(_pressed) (71x20);
//           dotted_line (667x1); icon_vantor, icon_varden, icon_lumorapos, icon_brenvo,
//           icon_zelt (16x16)
//  sign-in: login_background (397x221); login_ok, login_ok_pressed, login_ok_inactive
//           (53x44); register_button(_pressed) (106x25)
//  chooser: chooser_background (732x402); tile_1 .. tile_6, tile_1_pressed .. tile_6_pressed
//           (166x130)
//  settings: settings_background, settings_background_vantor (591x389, layout in
//           resources/draw_pictures.py); save_button(_pressed) (85x34); exit_button(_pressed)
//           (108x39); upload_conn_test_button(_pressed) (227x25); conn_test_button(_pressed)
//           (95x25); path_button(_pressed) (84x25); warning_diamond (21x22);
//           settings_icon_vantor, _varden, _lumorapos, _brenvo, _zelt (16x16)
//  help:    excel_save_as_help (893x694)
QStringList pictureNames();
QPixmap picture(const QString& name);
QIcon pictureIcon(const QString& name);

// The program's icon, for every window without an icon of its own.
QIcon programIcon();

} // namespace tolvex::forms
