/*
 * Holds the single process-wide sign-in state, created on first use.
 */
#include "core/SignInState.h"

namespace tolvex {

SignInState& signInState() {
    static SignInState state;
    return state;
}

} // namespace tolvex
