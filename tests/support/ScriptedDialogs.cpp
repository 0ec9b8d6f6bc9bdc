/*
 * Answers each of the three dialog calls from a per-kind queue the test fills, first recording the
 * request so a test can check what was asked even after its queue runs dry.
 */
#include "ScriptedDialogs.h"

namespace tolvex {

MsgResult ScriptedDialogs::messageBox(const MessageBoxRequest& request) {
    messages.push_back(request);
    if (!messageAnswers.empty()) {
        MsgResult answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    // With no queued answer, a Yes/No or Yes/No/Cancel box gets Yes and every other button set
    // gets Ok, so a confirmation goes ahead by default.
    return request.buttons == MsgButtons::YesNo || request.buttons == MsgButtons::YesNoCancel
               ? MsgResult::Yes
               : MsgResult::Ok;
}

std::optional<std::string> ScriptedDialogs::inputBox(const InputBoxRequest& request) {
    inputs.push_back(request);
    if (inputAnswers.empty())
        return std::nullopt;
    // A queued nullopt answers as a cancel, just as an empty queue does.
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::openFile(const OpenFileRequest& request) {
    openFiles.push_back(request);
    if (openFileAnswers.empty())
        return std::nullopt;
    auto answer = openFileAnswers.front();
    openFileAnswers.pop_front();
    return answer;
}

} // namespace tolvex
