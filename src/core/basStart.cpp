/*
 * Runs the program's start-up in a fixed order: it sets the settings file path, takes the
 * single-instance lock, connects the SOAP client, signs in, and opens the first window. Each step
 * that fails ends start-up with false before the next one runs. Sign-in is automatic from the
 * stored account when that is set, otherwise through the sign-in window, and only the LoginOk flag
 * of the shared sign-in state decides afterwards whether start-up goes on.
 */
#include "core/basStart.h"

#include "core/SignInState.h"
#include "core/StoredAccount.h"
#include "core/basEnvironment.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/Trim.h"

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
    // strtod sets errno only on failure, so it is cleared first to make the ERANGE test mean this
    // call.
    errno = 0;
    value = std::strtod(begin, &end);
    // Fails on no digits at all, trailing text ("12a"), overflow ("1e999") and a non-finite
    // result.
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return false;
    // Hexadecimal and the words inf/nan are not numbers to the shop's INI file.
    return text.find_first_of("xXnNiI") == std::string::npos;
}

} // namespace

std::optional<Product> FirstWindowProduct(const std::string& programId) {
    double value = 0;
    // The first product in posProducts order that is opened at start-up and has this number wins;
    // "7" and "7.0" both match a programId of 7.
    if (numericValue(trimmed(programId, kWhiteSpace), value))
        for (const PosProduct& product : posProducts())
            if (product.openedAtStartUp && value == product.programId)
                return product.product;
    return std::nullopt;
}

bool Main(StartEnvironment& environment) {
    // Set before any setting is read, including the PROGRAM_ID read at the end.
    setSettingsFilePath(joinPath(programFolder(), "Tolvex.INI"));

    if (!environment.acquireSingleInstance())
        return false;

    if (!environment.soapConnect()) {
        showMessage("서버와 접속중 발생한 오류 입니다. 인터넷망을 확인하세요.", "네트워크오류",
                    MsgIcon::Information, MsgButtons::Ok);
        return false;
    }

    SignInState& state = signInState();
    // Cleared so that only this sign-in can let start-up go on.
    state.LoginOk = false;
    StoredAccount account;

    if (account.automatic()) {
        const std::string id = account.id();
        const std::string password = account.password();
        std::string message;
        // A failed automatic sign-in falls back to the sign-in window, whose outcome must land in
        // LoginOk.
        if (environment.webLogin(id, password, message))
            state.LoginOk = true;
        else
            environment.showSignInWindow();
    } else {
        environment.showSignInWindow();
    }

    if (!state.LoginOk)
        return false;

    // A missing setting reads as "", which is not numeric and so opens the chooser.
    environment.showFirstWindow(FirstWindowProduct(IniFile_WR("POS", "PROGRAM_ID", "", "R")));
    return true;
}

} // namespace tolvex
