#include "forms/FormRegistry.h"

#include <QCloseEvent>

namespace tolvex::forms {
namespace {

// Lets the registry forget a window as soon as it has accepted its close, so that the next
// use makes a fresh one even while the old one waits for its deletion.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, std::function<void()> onClosed)
        : QObject(window), onClosed_(std::move(onClosed)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Close)
            return false;
        watched->event(event);
        if (event->isAccepted() && onClosed_)
            onClosed_();
        return true;
    }

private:
    std::function<void()> onClosed_;
};

} // namespace

FormRegistry& FormRegistry::instance() {
    static FormRegistry registry;
    return registry;
}

void FormRegistry::registerForm(const QString& name, Factory factory) {
    entries_[name].factory = std::move(factory);
}

bool FormRegistry::isRegistered(const QString& name) const {
    const auto it = entries_.find(name);
    return it != entries_.end() && it->second.factory;
}

QStringList FormRegistry::names() const {
    QStringList list;
    for (const auto& [name, entry] : entries_)
        if (entry.factory)
            list.append(name);
    return list;
}

QWidget* FormRegistry::form(const QString& name) {
    const auto it = entries_.find(name);
    if (it == entries_.end() || !it->second.factory)
        return nullptr;
    Entry& entry = it->second;
    if (!entry.window) {
        QWidget* window = entry.factory();
        if (!window)
            return nullptr;
        if (window->objectName().isEmpty())
            window->setObjectName(name);
        // Closing a window unloads it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        entry.window = window;
        QPointer<QWidget> made(window);
        new CloseWatcher(window, [this, name, made] {
            auto found = entries_.find(name);
            if (found != entries_.end() && found->second.window == made)
                found->second.window = nullptr;
        });
    }
    return entry.window;
}

QWidget* FormRegistry::existing(const QString& name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.window.data();
}

bool FormRegistry::show(const QString& name) {
    QWidget* window = form(name);
    if (!window)
        return false;
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void FormRegistry::unload(const QString& name) {
    const auto it = entries_.find(name);
    if (it == entries_.end() || !it->second.window)
        return;
    QPointer<QWidget> window = it->second.window;
    it->second.window = nullptr;
    // Deleted once the handler that unloads it has returned; a window that refuses to close
    // goes all the same.
    if (!window->close() && window) {
        window->hide();
        window->deleteLater();
    }
}

void FormRegistry::unloadAll() {
    for (auto& [name, entry] : entries_) {
        if (entry.window)
            unload(name);
    }
}

} // namespace tolvex::forms
