#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <vector>

namespace tolvex {

// Dialogs port for tests: records every request and answers from queues set by the test.
// With an empty queue a message box answers Ok (Yes for Yes/No) and the other dialogs cancel.
class ScriptedDialogs final : public DialogsPort {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> inputBox(const InputBoxRequest& request) override;
    std::optional<std::string> openFile(const OpenFileRequest& request) override;

    std::deque<MsgResult> messageAnswers;
    std::deque<std::optional<std::string>> inputAnswers;
    std::deque<std::optional<std::string>> openFileAnswers;

    std::vector<MessageBoxRequest> messages;
    std::vector<InputBoxRequest> inputs;
    std::vector<OpenFileRequest> openFiles;
};

// Installs a ScriptedDialogs for the lifetime of the object.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs() { setDialogs(&port); }
    ~ScopedScriptedDialogs() { setDialogs(nullptr); }
    ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;
    ScriptedDialogs* operator->() { return &port; }
    ScriptedDialogs port;
};

} // namespace tolvex
