/*
 * Wraps DataProtection for stored passwords. Each call runs with a KeyFileProblem listening, so a
 * key-file problem reported during the call is added to the single log line written if the call
 * fails. A failure answers the empty text in both directions.
 */
#include "core/ProtectedText.h"

#include "core/basEnvironment.h"
#include "platform/DataProtection.h"
#include "platform/FileProblems.h"

namespace tolvex {

namespace {

// A problem with the key file itself becomes part of the one line written for the failure.
class KeyFileProblem {
public:
    std::string suffix() const { return text_.empty() ? "" : " (" + text_ + ")"; }

private:
    std::string text_;
    // The listener lives only as long as the object, so it captures the problems of one call, and
    // the last one reported wins.
    ScopedFileProblemListener listener_{[this](const std::string& d) { text_ = d; }};
};

} // namespace

std::string ProtectTextForStore(const std::string& plain, const std::string& context) {
    if (plain.empty())
        return {};
    KeyFileProblem problem;
    if (auto protectedText = DataProtection::instance().protect(plain))
        return *protectedText;
    Error_Log("0", kProgramTitle, context,
              "비밀번호 보호키를 만들거나 읽을 수 없어 저장하지 않았습니다." + problem.suffix());
    return {};
}

std::string UnprotectStoredText(const std::string& stored, const std::string& context) {
    // Text not in the protected form passes through unchanged, so values stored before protection
    // existed still read.
    if (!DataProtection::isProtected(stored))
        return stored;
    KeyFileProblem problem;
    if (auto plain = DataProtection::instance().unprotect(stored))
        return *plain;
    Error_Log("0", kProgramTitle, context,
              "보호된 비밀번호를 풀 수 없습니다. 다른 컴퓨터에서 저장되었거나 손상된 값입니다." +
                  problem.suffix());
    return {};
}

} // namespace tolvex
