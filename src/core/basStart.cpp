#include "basStart.h"

#include "Dialogs.h"
#include "PosProducts.h"
#include "ProgramFolder.h"
#include "SignInState.h"
#include "Trim.h"
#include "basEnvironment.h"
#include "enCryption.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tolvex {
namespace {

// The value of a text compared with a number: the whole text must be a decimal number.
bool numericValue(const std::string& text, double& value) {
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return false;
    // Hexadecimal and the words inf/nan are not numbers to the shop's INI file.
    return text.find_first_of("xXnNiI") == std::string::npos;
}

} // namespace

std::string FirstWindowName(const std::string& programId) {
    double value = 0;
    if (numericValue(trimmed(programId, kWhiteSpace), value))
        for (const PosProduct& product : posProducts())
            if (product.openedAtStartUp && value == product.tile)
                return std::string(product.uploadWindow);
    return "MainForm";
}

bool Main(StartEnvironment& environment) {
    setSettingsFilePath(joinPath(programFolder(), "Tolvex.INI"));

    if (!environment.acquireSingleInstance())
        return false;

    if (!environment.soapConnect()) {
        showMessage("서버와 접속중 발생한 오류 입니다. 인터넷망을 확인하세요.", "네트워크오류",
                    MsgIcon::Information, MsgButtons::Ok);
        return false;
    }

    SignInState& state = signInState();
    state.LoginOk = false;
    enCryption crypt;

    if (trimmed(User_Password("SYSTEM", "WINAUTO", "", "R"), kWhiteSpace) == "1") {
        const std::string id =
            crypt.CodeDecryption(trimmed(User_Password("SYSTEM", "WINID", "", "R"), kWhiteSpace));
        const std::string password = crypt.CodeDecryption(
            trimmed(User_Password("SYSTEM", "WINCLASS", "", "R"), kWhiteSpace));
        std::string message;
        if (environment.webLogin(id, password, message))
            state.LoginOk = true;
        else
            environment.showSignInWindow();
    } else {
        environment.showSignInWindow();
    }

    if (!state.LoginOk)
        return false;

    environment.showFirstWindow(FirstWindowName(IniFile_WR("POS", "PROGRAM_ID", "", "R")));
    return true;
}

} // namespace tolvex
