#pragma once

#include <optional>
#include <string>

namespace tolvex {

enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
    bool masked = false;
};

struct OpenFileRequest {
    std::string title;
    std::string filter; // "Description|*.ext|Other|*.a;*.b", as the callers give it
    int filterIndex = 1;
    std::string initialFolder;
    bool cancelError = false; // the caller treats a cancel as an error
};

// Everything the core may ask of the user. The app installs the Qt implementation,
// tests a scripted one.
class DialogsPort {
public:
    virtual ~DialogsPort() = default;
    virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<std::string> inputBox(const InputBoxRequest& request) = 0;
    // The chosen file's full path, nullopt when cancelled.
    virtual std::optional<std::string> openFile(const OpenFileRequest& request) = 0;
};

// The installed port; without one, a port that writes message boxes to stderr and
// answers every question with a cancel.
DialogsPort& dialogs();
void setDialogs(DialogsPort* port);

// Convenience for the common box.
MsgResult showMessage(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok);

} // namespace tolvex
