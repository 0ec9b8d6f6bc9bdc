/*
 * Encrypts and decrypts short texts with libsodium secretbox under a key hashed from a random
 * per-user key file and the machine id. instance() gives one shared object per process unless a
 * test replacement is set. protect and unprotect both load the key lazily through loadKey, which
 * caches it in key_; only protect may create the key file. A protected text is the prefix, then
 * base64 of nonce, MAC and ciphertext.
 */
#include "platform/DataProtection.h"

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <filesystem>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvex {
namespace {

// Not owned; setInstanceForTesting(nullptr) returns instance() to the shared object.
DataProtection* replacementInstance = nullptr;

std::string trimLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

std::string currentMachineId() {
    // The first of these files that is non-empty after trimming wins; with neither, the host name
    // is used.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto id = readWholeFile(path); id && !trimLine(*id).empty())
            return trimLine(*id);
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

DataProtection::DataProtection(std::string keyFile, std::string machineId)
    : keyFile_(std::move(keyFile)), machineId_(std::move(machineId)) {}

DataProtection& DataProtection::instance() {
    if (replacementInstance)
        return *replacementInstance;
    // Without a settings folder of the user's own there is no key: nothing is protected.
    static DataProtection shared(
        [] {
            const std::string folder = userConfigFolder();
            // An empty path makes loadKey refuse, so protect and unprotect then give nullopt.
            return folder.empty() ? std::string() : folder + "/protection.key";
        }(),
        currentMachineId());
    return shared;
}

void DataProtection::setInstanceForTesting(DataProtection* replacement) {
    replacementInstance = replacement;
}

bool DataProtection::loadKey(bool createWhenMissing) {
    // Once derived, the key is reused and the file is not read again.
    if (!key_.empty())
        return true;
    if (keyFile_.empty() || sodium_init() < 0)
        return false;
    // The key is a few bytes; anything else at its path (a FIFO, a device, a huge file) is
    // refused at once instead of being waited on or read whole.
    constexpr std::size_t kKeyFileLimit = 4096;
    auto keyRead = readSettingsFile(keyFile_, kKeyFileLimit);
    // A refused file is left in place and gives no key, even when createWhenMissing is set.
    if (keyRead.refused())
        return false;
    // An empty key file is what a crash while making the key leaves; nothing was ever
    // protected with it, so it is made again.
    if (keyRead.read() && keyRead.content.empty() && createWhenMissing) {
        ::unlink(keyFile_.c_str());
        // Marked missing so the creation branch below runs.
        keyRead.status = SettingsFileRead::Status::Missing;
    }
    if (!keyRead.read() || keyRead.content.size() != crypto_secretbox_KEYBYTES) {
        // A file of the wrong size is never overwritten, and without createWhenMissing a missing
        // file gives no key either.
        if (keyRead.read() || !createWhenMissing)
            return false;
        std::string fresh(crypto_secretbox_KEYBYTES, '\0');
        randombytes_buf(fresh.data(), fresh.size());
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(keyFile_).parent_path(), ec);
        // O_EXCL: two first runs never end up with two different keys.
        int fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // When open fails, for instance because another process created the file first, the file
        // is read back below and that key is used.
        if (fd >= 0) {
            bool ok = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
            // fsync runs even after a short write; either failure removes the partial file, so the
            // next call finds it missing and starts again.
            ok = ::fsync(fd) == 0 && ok;
            ::close(fd);
            if (!ok) {
                ::unlink(keyFile_.c_str());
                return false;
            }
        }
        sodium_memzero(fresh.data(), fresh.size());
        // Reading back rather than using fresh makes two racing processes end with the same key,
        // the one in the file.
        keyRead = readSettingsFile(keyFile_, kKeyFileLimit);
        if (!keyRead.read() || keyRead.content.size() != crypto_secretbox_KEYBYTES)
            return false;
    }
    std::string& secret = keyRead.content;
    key_.assign(crypto_secretbox_KEYBYTES, '\0');
    // key_ is the generic hash of the file's secret followed by the machine id, so the same key
    // file on a machine with another id derives a different key.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, key_.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(machineId_.data()),
                              machineId_.size());
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(key_.data()), key_.size());
    sodium_memzero(secret.data(), secret.size());
    return true;
}

std::optional<std::string> DataProtection::protect(std::string_view plain) {
    if (plain.empty())
        return std::string();
    if (!loadKey(true))
        return std::nullopt;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key_.data()));
    // For 5 bytes of text the box is 24 + 16 + 5 = 45 bytes, which encodes to 60 base64
    // characters; the length macro also counts a terminating NUL, which the resize below drops.
    std::string encoded(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(std::char_traits<char>::length(encoded.c_str()));
    return std::string(kPrefix) + encoded;
}

std::optional<std::string> DataProtection::unprotect(std::string_view stored) {
    if (!isProtected(stored))
        return std::nullopt;
    std::string_view encoded = stored.substr(kPrefix.size());
    std::vector<unsigned char> box(encoded.size());
    std::size_t length = 0;
    // Anything shorter than a nonce plus a MAC cannot hold a box, even an empty one.
    if (sodium_init() < 0 ||
        sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    // false: reading never creates a key file, so text protected under another key gives nullopt.
    if (!loadKey(false))
        return std::nullopt;
    std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // A wrong key or any changed byte fails the MAC check.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, box.data(),
                                   reinterpret_cast<const unsigned char*>(key_.data())) != 0)
        return std::nullopt;
    return plain;
}

} // namespace tolvex
