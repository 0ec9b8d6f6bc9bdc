#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tolvex::testing {

// Runs `handle` on the next modal widget once it is up (a real dialog's own event loop runs
// meanwhile), polling through the event loop, never sleeping.
template <typename Dialog> void whenModal(std::function<void(Dialog*)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            handle(dialog);
        }
    });
    timer->start();
}

} // namespace tolvex::testing
