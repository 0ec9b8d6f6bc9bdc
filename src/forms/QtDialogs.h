#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>

namespace tolvex::forms {

// The dialogs port on Qt: message boxes, the input box and the Open-file dialog, each modal
// to the active window.
class QtDialogs final : public DialogsPort {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> inputBox(const InputBoxRequest& request) override;
    std::optional<std::string> openFile(const OpenFileRequest& request) override;
};

// "Description|*.ext|Other|*.a;*.b" as Qt name filters: "Description (*.ext)", ...; the
// dialog shows the descriptions alone. "*.*" becomes "*".
QStringList qtNameFilters(const std::string& filter);

} // namespace tolvex::forms
