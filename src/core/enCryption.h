#pragma once

#include <string>

namespace tolvex {

// Reversible digit encoding of the stored member ID and password. The stored form carries
// its own key, so it hides the text from a glance only; the password is protected again
// where it is stored.
class enCryption {
public:
    std::string CodeEncryption(const std::string& PasswordCode);
    std::string CodeDecryption(const std::string& EncryptionCode);

private:
    std::string CertRandomXOR(const std::string& digits, int mode);
    std::string FindFromRandom(const std::string& TargetString, char FindData);
    std::string CreateRandom();

    std::string key_;
};

} // namespace tolvex
