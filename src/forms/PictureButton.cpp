/*
 * Swaps a picture button's image between a pressed and a normal element on mouse down and up; the
 * arrays and indexes are stored by setPictureArrays and read at each event, so they can be changed
 * at any time.
 */
#include "forms/PictureButton.h"

#include "forms/PictureArray.h"

namespace tolvex::forms {

PictureButton::PictureButton(QWidget* parent, const QString& name, const PictureArray* companion)
    : PictureImage(parent, name) {
    // Any mouse button triggers these; while an array is null or lacks the index, Image_State
    // leaves the picture as it is.
    connect(this, &PictureImage::mouseDown, this,
            [this](Qt::MouseButton) { Image_State(this, pressedIndex_, pressed_); });
    connect(this, &PictureImage::mouseUp, this,
            [this](Qt::MouseButton) { Image_State(this, normalIndex_, normal_); });
    if (companion)
        setCompanion(companion);
}

void PictureButton::setCompanion(const PictureArray* companion) {
    // One array in both roles: element 1 for pressed, 0 for normal.
    setPictureArrays(companion, 1, companion, 0);
}

void PictureButton::setPictureArrays(const PictureArray* pressed, int pressedIndex,
                                     const PictureArray* normal, int normalIndex) {
    pressed_ = pressed;
    normal_ = normal;
    pressedIndex_ = pressedIndex;
    normalIndex_ = normalIndex;
    // Shows the normal picture at once.
    Image_State(this, normalIndex_, normal_);
}

} // namespace tolvex::forms
