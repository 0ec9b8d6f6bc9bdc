#include "SoapServiceDouble.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tolvex::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names both issuer and subject, so "hash" can take the subject's public key and
    // "keyid:always" can take the issuer's key identifier; for that reason the public key must be
    // set before these extensions are added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    return key;
}

// A certificate for `key` named `commonName` and `altNames`, signed by the issuer (by itself
// when the issuer is null).
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, const char* altNames,
                            bool authority, long serial, X509* issuer, EVP_PKEY* issuerKey) {
    Certificate cert(X509_new(), X509_free);
    // Versions are counted from zero, so 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // The start lies one hour back and the end 30 days ahead (3600 * 24 * 30 = 2,592,000 seconds).
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate signs itself, so its issuer name equals its own subject.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_basic_constraints,
                 authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // The authority key identifier is only added to issued certificates; on a self-signed one it
    // would point to itself.
    if (issuer)
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (altNames)
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    // X509_sign returns the signature length, so anything above zero is success.
    check(X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return cert;
}

void writeCertificate(const std::string& file, X509* cert) {
    FILE* out = std::fopen(file.c_str(), "w");
    check(out && PEM_write_X509(out, cert), "write certificate");
    std::fclose(out);
}

void writeKey(const std::string& file, EVP_PKEY* key) {
    FILE* out = std::fopen(file.c_str(), "w");
    check(out && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr),
          "write key");
    std::fclose(out);
}

} // namespace

TestCertificate writeTestCertificate(const std::string& folder) {
    Key key = newKey();
    // It is marked as an authority so a client can trust this self-signed certificate directly as
    // its own root.
    Certificate cert = makeCertificate(key.get(), "127.0.0.1", "IP:127.0.0.1,DNS:localhost", true,
                                       1, nullptr, nullptr);
    TestCertificate files{folder + "/double-cert.pem", folder + "/double-key.pem"};
    writeCertificate(files.certFile, cert.get());
    writeKey(files.keyFile, key.get());
    return files;
}

IssuedCertificate writeIssuedCertificate(const std::string& folder, const std::string& hostName,
                                         const std::string& altNames) {
    Key authorityKey = newKey();
    Certificate authority = makeCertificate(authorityKey.get(), "Tolvex Test Authority", nullptr,
                                            true, 1, nullptr, nullptr);
    Key key = newKey();
    // Serial 2 keeps the server certificate apart from the authority's serial 1 under the same
    // issuer name.
    Certificate cert = makeCertificate(key.get(), hostName.c_str(), altNames.c_str(), false, 2,
                                       authority.get(), authorityKey.get());
    IssuedCertificate files{folder + "/authority.pem", folder + "/issued-cert.pem",
                            folder + "/issued-key.pem"};
    writeCertificate(files.authorityFile, authority.get());
    writeCertificate(files.certFile, cert.get());
    writeKey(files.keyFile, key.get());
    return files;
}

} // namespace tolvex::testing
