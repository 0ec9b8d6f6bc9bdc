#include "forms/AutoSizeLabel.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace tolvex::forms {

void autoSizeWidth(QLabel* label) {
    const int width =
        static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())));
    const int left =
        label->alignment() & Qt::AlignRight ? label->x() + label->width() - width : label->x();
    label->setGeometry(left, label->y(), width, label->height());
}

} // namespace tolvex::forms
