#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>

namespace tolvex::forms {

// Every window of the program exists once: it is made on first use and, once unloaded
// (closed, which deletes it), made and loaded again on the next use. Window libraries
// register a factory per window name at start (registerSignInForms(), ...); windows then
// reach each other by name only.
class FormRegistry {
public:
    using Factory = std::function<QWidget*()>;

    static FormRegistry& instance();

    void registerForm(const QString& name, Factory factory);
    bool isRegistered(const QString& name) const;
    // Every registered name, in name order.
    QStringList names() const;

    // The window, made now when it does not exist; nullptr for an unknown name.
    QWidget* form(const QString& name);
    template <typename T> T* form(const QString& name) { return qobject_cast<T*>(form(name)); }
    // The window when it exists, without making it.
    QWidget* existing(const QString& name) const;
    bool isLoaded(const QString& name) const { return existing(name) != nullptr; }

    // Makes the window when needed and shows it modeless, without an owner. False for an
    // unknown name.
    bool show(const QString& name);
    // Closes and deletes the window; the next use makes it anew.
    void unload(const QString& name);
    // Unloads every window (tests, end of the program).
    void unloadAll();

private:
    struct Entry {
        Factory factory;
        QPointer<QWidget> window;
    };
    std::map<QString, Entry> entries_;
};

// Shorthands on the one registry.
inline QWidget* form(const QString& name) {
    return FormRegistry::instance().form(name);
}
inline bool showForm(const QString& name) {
    return FormRegistry::instance().show(name);
}
inline void unloadForm(const QString& name) {
    FormRegistry::instance().unload(name);
}

} // namespace tolvex::forms
