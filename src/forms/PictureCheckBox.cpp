/*
 * Keeps a check box's state as tag text and shows the matching ListImages picture; every state
 * change, from a click, a forwarded label click or forceState, goes through click(), which flips
 * tag and picture together and then emits toggled().
 */
#include "forms/PictureCheckBox.h"

#include "forms/ClickLabel.h"
#include "forms/PictureArray.h"

namespace tolvex::forms {

PictureCheckBox::PictureCheckBox(QWidget* parent, const QString& name,
                                 const PictureArray* listImages, const QString& designTag)
    : PictureImage(parent, name), listImages_(listImages), tag_(designTag) {
    // The constructor shows no picture; the window sets one with showStatePicture or forceState.
    connect(this, &PictureImage::clicked, this, &PictureCheckBox::click);
}

void PictureCheckBox::showStatePicture(bool checked) {
    Image_State(this, checked ? kCheckedPicture : kUncheckedPicture, listImages_);
}

void PictureCheckBox::click() {
    // Only the exact text "1" counts as checked; any other tag, empty included, turns into "1".
    if (tag_ == QLatin1String("1")) {
        Image_State(this, kUncheckedPicture, listImages_);
        tag_ = QStringLiteral("0");
    } else {
        Image_State(this, kCheckedPicture, listImages_);
        tag_ = QStringLiteral("1");
    }
    emit toggled(isChecked());
}

void PictureCheckBox::forceState(bool checked) {
    // Example: forceState(true) stores "0", then click shows element 4, stores "1" and emits
    // toggled(true), so toggled fires even when the state was already checked.
    tag_ = checked ? QStringLiteral("0") : QStringLiteral("1");
    click();
}

void PictureCheckBox::forwardClicksFrom(QWidget* label) {
    // Widgets of other types connect nothing.
    if (auto* clickLabel = qobject_cast<ClickLabel*>(label)) {
        connect(clickLabel, &ClickLabel::clicked, this, &PictureCheckBox::click);
    } else if (auto* image = qobject_cast<PictureImage*>(label)) {
        connect(image, &PictureImage::clicked, this, &PictureCheckBox::click);
    }
}

} // namespace tolvex::forms
