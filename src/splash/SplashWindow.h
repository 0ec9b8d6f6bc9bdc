#pragma once

#include <QWidget>

namespace tolvex::splash {

// A small frameless wait window in the middle of the screen. It never takes the focus, so
// the upload window keeps it while the upload runs.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    void placeOnScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvex::splash
