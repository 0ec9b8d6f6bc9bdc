#pragma once

#include "forms/PictureImage.h"

class QWidget;

namespace tolvex::forms {

class PictureArray;

// A picture check box: its state is the tag text "1" (checked) or "0", its picture element 4
// (checked) or 5 (unchecked) of the window's ListImages. click() is the box's click handler:
// it toggles picture and tag together, then emits toggled() for the window's own additions.
class PictureCheckBox : public PictureImage {
    Q_OBJECT
public:
    static constexpr int kCheckedPicture = 4;
    static constexpr int kUncheckedPicture = 5;

    PictureCheckBox(QWidget* parent, const QString& name, const PictureArray* listImages,
                    const QString& designTag = QStringLiteral("1"));

    const QString& tag() const { return tag_; }
    bool isChecked() const { return tag_ == QLatin1String("1"); }
    // Stores the text as it is, without touching the picture.
    void setTag(const QString& tag) { tag_ = tag; }
    // Shows the picture that goes with a state, without touching the tag (design pictures).
    void showStatePicture(bool checked);

    // Sets a state from code: stores the opposite text, then runs the click handler.
    void forceState(bool checked);
    // A click on this control's area of `label` counts as a click on the box.
    void forwardClicksFrom(QWidget* label);

public slots:
    void click();

signals:
    void toggled(bool checked);

private:
    const PictureArray* listImages_;
    QString tag_;
};

} // namespace tolvex::forms
