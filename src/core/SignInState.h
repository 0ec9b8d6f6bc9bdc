#pragma once

#include <string>

namespace tolvex {

// Process-wide sign-in state; the sign-in operation writes it, everything else reads it.
struct SignInState {
    std::string LoginId;
    std::string LoginPassword;
    std::string CertCode;
    bool LoginOk = false; // the start-up sign-in succeeded
};

SignInState& signInState();

} // namespace tolvex
