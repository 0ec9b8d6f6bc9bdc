#pragma once

#include <QDateEdit>

namespace tolvex::upload {

// A date picker with a drop-down calendar. Tab leaves it, as the platform's picker does,
// instead of stepping through the year, month and day sections.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

} // namespace tolvex::upload
