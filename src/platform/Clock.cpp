/*
 * Local wall-clock time, read from a test-installed source when one is set, otherwise from
 * std::time, converted with localtime_r.
 */
#include "platform/Clock.h"

namespace tolvex {
namespace {
std::function<std::time_t()>& source() {
    static std::function<std::time_t()> s;
    return s;
}
} // namespace

std::tm localNow() {
    std::time_t t = source() ? source()() : std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

void setClockForTesting(std::function<std::time_t()> s) {
    source() = std::move(s);
}

} // namespace tolvex
