#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

// Local data protection bound to this user and this computer: authenticated encryption
// (libsodium secretbox) under a key derived from a random key file that only the user can
// read and from the computer's machine id. Protected text is the prefix followed by base64.
class DataProtection {
public:
    static constexpr std::string_view kPrefix = "TVXDP1:";

    DataProtection(std::string keyFile, std::string machineId);

    // The process-wide instance: key file in the user's config folder, /etc/machine-id.
    static DataProtection& instance();
    static void setInstanceForTesting(DataProtection* replacement); // nullptr restores

    static bool isProtected(std::string_view stored) {
        return stored.substr(0, kPrefix.size()) == kPrefix;
    }

    // The protected form; the empty text stays empty. nullopt when no key can be had.
    std::optional<std::string> protect(std::string_view plain);

    // The plain text of a protected form; nullopt when it was protected elsewhere or altered.
    std::optional<std::string> unprotect(std::string_view stored);

private:
    bool loadKey(bool createWhenMissing);

    std::string keyFile_;
    std::string machineId_;
    std::string key_; // derived key, empty until loaded
};

// This computer's identity as the protection binds to it.
std::string currentMachineId();

} // namespace tolvex
