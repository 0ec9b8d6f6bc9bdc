#pragma once

#include "forms/PictureImage.h"

namespace tolvex::forms {

class PictureArray;

// A picture button: any mouse button going down shows the pressed picture, coming up the
// normal one again; a left click runs clicked(). By default both pictures come from the
// companion pair (1 pressed, 0 normal); the chooser's tiles use other arrays and indexes.
// Without a companion the window sets the pictures itself from the mouse signals.
class PictureButton : public PictureImage {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr, const QString& name = {},
                           const PictureArray* companion = nullptr);

    // Shows element 0 of the companion now.
    void setCompanion(const PictureArray* companion);
    void setPictureArrays(const PictureArray* pressed, int pressedIndex, const PictureArray* normal,
                          int normalIndex);

private:
    const PictureArray* pressed_ = nullptr;
    const PictureArray* normal_ = nullptr;
    int pressedIndex_ = 1;
    int normalIndex_ = 0;
};

} // namespace tolvex::forms
