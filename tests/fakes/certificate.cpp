/*
 * Builds a short-lived EC certificate in memory with OpenSSL and hands it out as PEM text. The
 * steps depend on each other: key, certificate fields, extensions, signature, and only then the
 * PEM export. Smart pointers free the OpenSSL objects, and the checked failures end the process
 * through die(). The certificate can then be written to a file for clients that take a CA bundle
 * by path.
 */
#include "fakes/certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace korvane::fakes {

namespace {

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "test certificate: %s failed\n", what);
    std::abort();
}

// The free function is a template argument, so the deleter holds no state and one template serves
// all four OpenSSL types.
template <auto fn>
struct Deleter {
    template <class T>
    void operator()(T* p) const {
        fn(p);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here, as it signs itself. The "hash" value of the
    // key identifier is computed from the subject's public key, so the key must be set before that
    // extension is added.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so ext still frees its own object.
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) die("adding an extension");
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    // The pointer belongs to the BIO and the data has no terminating null, so it is copied by
    // length while the BIO is alive.
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificate make_test_certificate() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) die("key generation");

    Cert cert(X509_new());
    if (!cert) die("X509_new");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starting an hour in the past tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // The issuer name is copied, so the subject needs its entry before this call.
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert.get(), NID_subject_key_identifier, "hash");
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The signature covers the fields and extensions above, so it comes after them.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) die("signing");

    TestCertificate out;
    Bio cert_bio(BIO_new(BIO_s_mem()));
    if (!cert_bio || PEM_write_bio_X509(cert_bio.get(), cert.get()) != 1) die("writing the certificate");
    out.certificate_pem = bio_text(cert_bio.get());
    Bio key_bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted and can be loaded without a
    // prompt.
    if (!key_bio || PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        die("writing the key");
    out.private_key_pem = bio_text(key_bio.get());
    return out;
}

std::filesystem::path TestCertificate::write_certificate(const std::filesystem::path& folder) const {
    // Tests run as parallel processes and often share a folder; each certificate is its own file,
    // or one test would be handed another's authority.
    static std::atomic<unsigned> written{0};
    std::filesystem::create_directories(folder);
    auto path = folder / ("test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(written++) + ".pem");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << certificate_pem;
    return path;
}

}  // namespace korvane::fakes
