/*
 * Stores numbered pictures under a control name and copies a chosen one into an image control,
 * skipping indexes that hold nothing.
 */
#include "forms/PictureArray.h"

#include "forms/PictureImage.h"

namespace tolvex::forms {

PictureArray::PictureArray(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
}

void PictureArray::setPicture(int index, const QPixmap& picture) {
    // Replaces any picture already at the index.
    pictures_[index] = picture;
}

QString PictureArray::key(int index) const {
    // Copies of a pixmap share its cache key, so this matches PictureImage::pictureKey of an image
    // showing this element.
    return has(index) ? QString::number(pictures_.value(index).cacheKey()) : QString();
}

void Image_State(PictureImage* image, int index, const PictureArray* pictures) {
    if (!image || !pictures || !pictures->has(index))
        return;
    image->setPicture(pictures->picture(index));
}

} // namespace tolvex::forms
