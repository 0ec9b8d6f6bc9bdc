#pragma once

#include "RecordingBrowser.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "settings/SettingsWindow.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolvex::testing {

inline constexpr const char* kWebHost = "members.example.test";

// The scripted dialogs, with a hook that runs when a message box comes up (what the window
// shows behind the box).
class HookedDialogs final : public DialogsPort {
public:
    explicit HookedDialogs(ScriptedDialogs& inner) : inner_(inner) {}
    MsgResult messageBox(const MessageBoxRequest& request) override {
        if (onMessage)
            onMessage();
        return inner_.messageBox(request);
    }
    std::optional<std::string> inputBox(const InputBoxRequest& r) override {
        return inner_.inputBox(r);
    }
    std::optional<std::string> openFile(const OpenFileRequest& r) override {
        return inner_.openFile(r);
    }
    std::function<void()> onMessage;

private:
    ScriptedDialogs& inner_;
};

// A program folder with the site settings pointing at the SOAP double, the settings windows
// registered, and stand-ins for the chooser and the upload windows that the menu reaches.
class SettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    void writeSite(const std::string& extra = "");
    settings::SettingsWindow* open(const std::string& form);
    settings::SettingsWindow* openShown(const std::string& form);
    void unload(const std::string& form);

    template <typename T> static T* child(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromUtf8(name));
    }
    static std::string text(QWidget* w, const char* name);
    static void setBox(QWidget* w, const char* name, const QString& text);
    static void click(QWidget* w, const char* name);
    static QString focusName();

    void storeAccount(const std::map<std::string, std::string>& values);
    std::string stored(const std::string& key);
    std::string storedDecoded(const std::string& key);
    // The names of the values in the account's registry file.
    std::vector<std::string> storedNames();
    std::vector<std::string> log() const;
    std::size_t signIns() const { return service.calls("QarinSoap_CertifyMInfo").size(); }

    TempProgramFolder folder;
    SoapServiceDouble service;
    ScopedRecordingBrowser browser;
    HookedDialogs hooked{folder.dialogs()};
};

} // namespace tolvex::testing
