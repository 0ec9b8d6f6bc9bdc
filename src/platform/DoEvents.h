#pragma once

#include <functional>

namespace tolvex {

// Lets pending window messages through; the app installs a hook that processes Qt events.
void DoEvents();
void setDoEventsHook(std::function<void()> hook);

} // namespace tolvex
