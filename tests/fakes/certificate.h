#pragma once

#include <filesystem>
#include <string>

namespace korvane::fakes {

// A throw-away self-signed certificate for "127.0.0.1" and "localhost", made in-process for one
// test run. It is its own issuer, so a client trusts the fake by naming it as the CA bundle.
struct TestCertificate {
    std::string certificate_pem;
    std::string private_key_pem;

    // Writes the certificate (the CA bundle a client is given) to a file of its own in `folder`
    // and returns its path.
    std::filesystem::path write_certificate(const std::filesystem::path& folder) const;
};

// Aborts the test run when OpenSSL fails: no test can go on without it.
TestCertificate make_test_certificate();

}  // namespace korvane::fakes
