/*
 * Runs the installed hook when one is set; with none, DoEvents does nothing.
 */
#include "platform/DoEvents.h"

namespace tolvex {
namespace {
std::function<void()>& hook() {
    static std::function<void()> h;
    return h;
}
} // namespace

void DoEvents() {
    if (hook())
        hook()();
}

void setDoEventsHook(std::function<void()> h) {
    hook() = std::move(h);
}

} // namespace tolvex
