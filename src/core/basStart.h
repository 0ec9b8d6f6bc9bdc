#pragma once

#include "core/PosProducts.h"

#include <optional>
#include <string>

namespace tolvex {

// What the start-up asks of the program around it: the single-instance lock, the service and
// the windows. The app wires the real ones; tests script them.
class StartEnvironment {
public:
    virtual ~StartEnvironment() = default;
    // Takes the lock of the running copy; false when another copy holds it.
    virtual bool acquireSingleInstance() = 0;
    virtual bool soapConnect() = 0;
    virtual bool webLogin(const std::string& id, const std::string& password,
                          std::string& message) = 0;
    // Shows the sign-in window modally and returns when it is gone.
    virtual void showSignInWindow() = 0;
    // Shows the product's upload window modeless, or the POS chooser for none.
    virtual void showFirstWindow(std::optional<Product> product) = 0;
};

// The start-up sequence. True when the program goes on with its windows; false when it must
// end now (a second copy, no SOAP client, no sign-in).
bool Main(StartEnvironment& environment);

// The product whose upload window a POS/PROGRAM_ID value opens first; none opens the chooser.
std::optional<Product> FirstWindowProduct(const std::string& programId);

} // namespace tolvex
