/*
 * Reports the SOAP client as installed unless a test has forced another answer.
 */
#include "platform/SoapComponent.h"

namespace tolvex {
namespace {
std::optional<bool> forced;
} // namespace

bool soapComponentInstalled() {
    return forced.value_or(true);
}

void setSoapComponentInstalledForTesting(std::optional<bool> installed) {
    forced = installed;
}

} // namespace tolvex
