#pragma once

#include "core/basStart.h"
#include "platform/SingleInstance.h"

namespace tolvex::app {

// The start-up's environment in the program: the per-user lock, the service client and the
// windows through the form registry.
class QtStartEnvironment : public StartEnvironment {
public:
    explicit QtStartEnvironment(std::string lockName = "Tolvex");

    bool acquireSingleInstance() override;
    bool soapConnect() override;
    bool webLogin(const std::string& id, const std::string& password,
                  std::string& message) override;
    void showSignInWindow() override;
    void showFirstWindow(std::optional<Product> product) override;

private:
    std::string lockName_;
    SingleInstanceLock lock_;
};

// Every window library's windows in the form registry.
void registerForms();

} // namespace tolvex::app
