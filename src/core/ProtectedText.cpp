#include "ProtectedText.h"

#include "DataProtection.h"
#include "basEnvironment.h"

namespace tolvex {

std::string ProtectTextForStore(const std::string& plain, const std::string& context) {
    if (plain.empty())
        return {};
    if (auto protectedText = DataProtection::instance().protect(plain))
        return *protectedText;
    Error_Log("0", kProgramTitle, context,
              "비밀번호 보호키를 만들거나 읽을 수 없어 저장하지 않았습니다.");
    return {};
}

std::string UnprotectStoredText(const std::string& stored, const std::string& context) {
    if (!DataProtection::isProtected(stored))
        return stored;
    if (auto plain = DataProtection::instance().unprotect(stored))
        return *plain;
    Error_Log("0", kProgramTitle, context,
              "보호된 비밀번호를 풀 수 없습니다. 다른 컴퓨터에서 저장되었거나 손상된 값입니다.");
    return {};
}

} // namespace tolvex
