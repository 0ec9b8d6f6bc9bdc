/*
 * Sets up the calendar picker, and sends Tab to QWidget's focus chain past QDateTimeEdit's section
 * stepping.
 */
#include "upload/DatePicker.h"

namespace tolvex::upload {

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
}

bool DatePicker::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

} // namespace tolvex::upload
