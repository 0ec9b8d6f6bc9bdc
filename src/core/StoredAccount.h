#pragma once

#include "core/enCryption.h"

#include <string>

namespace tolvex {

// The service account kept between runs in the registry's SYSTEM values: the member ID
// (WINID) and password (WINCLASS) in enCryption's encoding, and the choices to sign in at
// start-up (WINAUTO) and to keep the ID (WINIDSAV) and the password (WINCLASSSAV). Every
// read and write goes to the store at once, so each caller keeps its own order of values;
// one object is one loading or one save, with its own encoding object.
class StoredAccount {
public:
    bool automatic();     // WINAUTO is "1"
    bool keepsId();       // WINIDSAV is "1"
    bool keepsPassword(); // WINCLASSSAV is "1"
    std::string id();     // decoded; a missing value decodes to an empty text
    std::string password();

    void setAutomatic(bool on);
    void setKeepsId(bool on);
    void setKeepsPassword(bool on);
    // An empty text is stored empty, anything else encoded.
    void setId(const std::string& id);
    void setPassword(const std::string& password);

private:
    enCryption crypt_;
};

} // namespace tolvex
