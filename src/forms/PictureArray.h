#pragma once

#include <QMap>
#include <QObject>
#include <QPixmap>

namespace tolvex::forms {

class PictureImage;

// A hidden store of pictures indexed by number, such as a button's companion pair
// (0 normal, 1 pressed) or a window's ListImages. Give it the control name as objectName.
class PictureArray : public QObject {
    Q_OBJECT
public:
    explicit PictureArray(QObject* parent = nullptr, const QString& name = {});

    void setPicture(int index, const QPixmap& picture);
    bool has(int index) const { return pictures_.contains(index); }
    QPixmap picture(int index) const { return pictures_.value(index); }
    // The picture of `index` as a picture-control key, for tests: "" when the element is missing.
    QString key(int index) const;

private:
    QMap<int, QPixmap> pictures_;
};

// Gives the image the picture of the array's element at the index; a missing element is
// skipped.
void Image_State(PictureImage* image, int index, const PictureArray* pictures);

} // namespace tolvex::forms
