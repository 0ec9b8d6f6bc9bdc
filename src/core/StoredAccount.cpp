/*
 * Maps each account setting to one SYSTEM value through User_Password, encoding the ID and
 * password with enCryption on write and decoding them on read. Flags are written as "1" or "0" and
 * read as true only for exactly "1".
 */
#include "core/StoredAccount.h"

#include "core/basEnvironment.h"

namespace tolvex {

namespace {

// User_Password answers trimmed of spaces, "0" for a missing value.
std::string read(const char* name) {
    // A missing value reads as "0", so every flag getter then answers false.
    return User_Password("SYSTEM", name, "", "R");
}

void write(const char* name, const std::string& value) {
    User_Password("SYSTEM", name, value, "W");
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

} // namespace

bool StoredAccount::automatic() {
    return read("WINAUTO") == "1";
}

bool StoredAccount::keepsId() {
    return read("WINIDSAV") == "1";
}

bool StoredAccount::keepsPassword() {
    return read("WINCLASSSAV") == "1";
}

std::string StoredAccount::id() {
    return crypt_.CodeDecryption(read("WINID"));
}

std::string StoredAccount::password() {
    return crypt_.CodeDecryption(read("WINCLASS"));
}

void StoredAccount::setAutomatic(bool on) {
    write("WINAUTO", flag(on));
}

void StoredAccount::setKeepsId(bool on) {
    write("WINIDSAV", flag(on));
}

void StoredAccount::setKeepsPassword(bool on) {
    write("WINCLASSSAV", flag(on));
}

void StoredAccount::setId(const std::string& id) {
    // An empty ID is written as it is, not encoded.
    write("WINID", id.empty() ? std::string() : crypt_.CodeEncryption(id));
}

void StoredAccount::setPassword(const std::string& password) {
    // The key is WINCLASS, so User_Password also puts the encoded text into the protected form
    // before storing it.
    write("WINCLASS", password.empty() ? std::string() : crypt_.CodeEncryption(password));
}

} // namespace tolvex
