// Certificates made with openssl for the TLS tests: a private authority with the servers
// it signed, and a second authority that stands for the system's store.
#pragma once

#include <string>

namespace zuna::test {

struct ServerCertificate {
    std::string pem; // the server's certificate
    std::string key; // its private key
};

struct TestCertificates {
    std::string caPem;            // the private authority: what [REPORT] CaFile names
    ServerCertificate server;     // 127.0.0.1 and localhost, signed by caPem
    ServerCertificate wrongName;  // only the name "jiny.server.invalid", signed by caPem
    std::string systemCaPem;      // another authority
    ServerCertificate systemServer; // 127.0.0.1, signed by systemCaPem
};

// Made once per test program in a temporary folder; empty texts when openssl failed.
const TestCertificates &testCertificates();

} // namespace zuna::test
