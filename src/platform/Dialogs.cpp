/*
 * Routes dialog requests to the installed port, or to a stderr fallback that prints message boxes
 * and answers input and file requests with nullopt.
 */
#include "platform/Dialogs.h"

#include <iostream>

namespace tolvex {
namespace {

class StderrDialogs final : public DialogsPort {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override {
        std::cerr << "[" << request.title << "] " << request.text << '\n';
        // Only YesNo gets No; every other button set, YesNoCancel included, gets Ok.
        return request.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
    std::optional<std::string> inputBox(const InputBoxRequest&) override { return std::nullopt; }
    std::optional<std::string> openFile(const OpenFileRequest&) override { return std::nullopt; }
};

StderrDialogs fallbackPort;
// Not owned; setDialogs(nullptr) goes back to the fallback.
DialogsPort* installedPort = nullptr;

} // namespace

DialogsPort& dialogs() {
    return installedPort ? *installedPort : fallbackPort;
}

void setDialogs(DialogsPort* port) {
    installedPort = port;
}

MsgResult showMessage(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) {
    return dialogs().messageBox({text, title, icon, buttons});
}

} // namespace tolvex
