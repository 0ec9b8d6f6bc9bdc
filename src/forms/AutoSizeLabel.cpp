/*
 * Sets a label's width to the rounded-up advance of its text in its font, keeping its height.
 */
#include "forms/AutoSizeLabel.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace tolvex::forms {

void autoSizeWidth(QLabel* label) {
    const int width =
        static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())));
    label->resize(width, label->height());
}

} // namespace tolvex::forms
