#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tolvex {

// Runs `work` in a forked child process and answers the bytes it answered there. nullopt when
// the child failed: it crashed, threw, was ended at the time-out, or went past its memory
// limit. For readers of outside files whose libraries may crash on a damaged file: the
// damage ends the child, never this process. `work` must not touch the parent's other
// threads' state (it runs in a copy of this process with one thread).
std::optional<std::string> runForked(const std::function<std::string()>& work, int timeoutSeconds,
                                     std::size_t memoryLimitBytes);

} // namespace tolvex
