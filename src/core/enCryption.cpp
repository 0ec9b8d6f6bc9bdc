/*
 * Encodes text as digits and back. Each ASCII byte becomes three decimal digits, the digit string
 * is reversed, and each digit is replaced by the character at that index in a freshly shuffled
 * ten-digit key. The key is then appended. Decoding takes the last ten characters as the key, maps
 * each character back to its index, reverses, and reads groups of three. key_ is overwritten by
 * every call in either mode, and failures are logged and give an empty string.
 */
#include "core/enCryption.h"

#include "core/ErrorNumbers.h"
#include "core/basEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace tolvex {
namespace {

struct KeyLookupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

std::string enCryption::CodeEncryption(const std::string& PasswordCode) {
    try {
        std::string digits;
        digits.reserve(PasswordCode.size() * 3);
        for (char c : PasswordCode) {
            auto code = static_cast<unsigned char>(c);
            // The single-byte set here is ASCII; anything else cannot be written in 3 digits
            // the way the stored form promises.
            if (code > 127)
                throw std::invalid_argument("Invalid procedure call or argument");
            char group[4];
            std::snprintf(group, sizeof group, "%03u", code);
            digits += group;
        }
        // Example: "A" is 65, giving "065", reversed to "560"; with key "3907124568" this becomes
        // "243" followed by the key.
        std::reverse(digits.begin(), digits.end());
        return CertRandomXOR(digits, 0);
    } catch (const std::exception& e) {
        Error_Log(errors::kInvalidCall, "CertRandomXOR", "", e.what());
        return {};
    }
}

std::string enCryption::CodeDecryption(const std::string& EncryptionCode) {
    std::string digits = CertRandomXOR(EncryptionCode, 1);
    std::reverse(digits.begin(), digits.end());
    std::string text;
    for (std::size_t i = 0; i < digits.size(); i += 3) {
        int code = 0;
        // A final group shorter than three digits is read from the digits it has.
        for (char c : digits.substr(i, 3))
            code = code * 10 + (c - '0');
        // A hand-edited form can give codes no encoding makes; they read as "?".
        text += code >= 1 && code <= 127 ? static_cast<char>(code) : '?';
    }
    return text;
}

std::string enCryption::CertRandomXOR(const std::string& digits, int mode) {
    try {
        if (mode == 0) {
            if (digits.empty())
                return {};
            key_ = CreateRandom();
            std::string out;
            out.reserve(digits.size() + key_.size());
            for (char d : digits)
                out += key_[static_cast<std::size_t>(d - '0')];
            return out + key_;
        }
        if (mode == 1) {
            // Fewer than ten characters cannot even hold the key.
            if (digits.size() < 10)
                throw std::invalid_argument("Invalid procedure call or argument");
            key_ = digits.substr(digits.size() - 10);
            std::string out;
            out.reserve(digits.size() - 10);
            // Stops before the last ten characters, which are the key.
            for (std::size_t i = 0; i + 10 < digits.size(); ++i) {
                std::string position = FindFromRandom(key_, digits[i]);
                if (position.empty())
                    throw KeyLookupError("Invalid procedure call or argument");
                // FindFromRandom answers a 1-based position, so '2' found at index 5 gives "6" and
                // becomes digit '5'.
                out += static_cast<char>('0' + std::stoi(position) - 1);
            }
            return out;
        }
        return {};
    } catch (const std::exception& e) {
        Error_Log(errors::kInvalidCall, "CertRandomXOR", "", e.what());
        return {};
    }
}

std::string enCryption::FindFromRandom(const std::string& TargetString, char FindData) {
    std::size_t position = TargetString.find(FindData);
    // The key here is always ten characters, so a failure means a character absent from it.
    if (position == std::string::npos || position >= 10) {
        Error_Log("0", "FindFromRandom",
                  "TargetString : " + TargetString + " FindData : " + std::string(1, FindData),
                  "암호화모듈랜덤수 위치찾는함수오류");
        return {};
    }
    return std::to_string(position + 1);
}

std::string enCryption::CreateRandom() {
    // Seeded once per process; every call reshuffles the same generator.
    static std::mt19937 generator{std::random_device{}()};
    std::string key = "0123456789";
    std::shuffle(key.begin(), key.end(), generator);
    return key;
}

} // namespace tolvex
