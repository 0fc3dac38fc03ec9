// Certificates for the TLS tests, made with the openssl command.
#include "tests/reporting/test_certificates.h"

#include "services/process_pipe.h"
#include "tests/support/temp_dir.h"

#include <vector>

namespace zuna::test {

namespace {

// P-256 keys: made in microseconds, unlike RSA.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// An empty result of runProcess and a non-zero exit code both count as failure; callers learn
// nothing more.
bool openssl(std::vector<std::string> arguments)
{
    const auto run = services::runProcess("openssl", arguments);
    return run && run->exitCode == 0;
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string> &tail)
{
    // head is a copy, so kNewKey stays unchanged when it is passed here as the first part.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

bool makeAuthority(const TempDir &dir, const std::string &name, const std::string &commonName)
{
    // Self-signed in one step by -x509. Without CA:TRUE and keyCertSign a verifier would refuse
    // the servers signed with this key.
    return openssl(joined({"req", "-x509"}, joined(kNewKey, {"-keyout", dir.file(name + ".key"), "-out",
                                                            dir.file(name + ".pem"), "-days", "2", "-subj",
                                                            "/CN=" + commonName, "-addext",
                                                            "basicConstraints=critical,CA:TRUE", "-addext",
                                                            "keyUsage=critical,keyCertSign,cRLSign"})));
}

// Makes a key and a signing request, then signs the request with the authority's .pem and .key, so
// makeAuthority must have run for that name in the same folder.
bool makeServer(const TempDir &dir, const std::string &name, const std::string &authority, const std::string &names,
                int serial)
{
    const std::string extensions = dir.file(name + ".cnf");
    // The signing step takes the extensions from this file. TLS clients match the host against
    // subjectAltName, so names decides which addresses the certificate is good for.
    writeFile(extensions, "subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    return openssl(joined({"req", "-new"}, joined(kNewKey, {"-keyout", dir.file(name + ".key"), "-out",
                                                           dir.file(name + ".csr"), "-subj", "/CN=" + name}))) &&
           openssl({"x509", "-req", "-in", dir.file(name + ".csr"), "-CA", dir.file(authority + ".pem"), "-CAkey",
                    dir.file(authority + ".key"), "-set_serial", std::to_string(serial), "-days", "2", "-out",
                    dir.file(name + ".pem"), "-extfile", extensions});
}

ServerCertificate server(const TempDir &dir, const std::string &name)
{
    return {dir.file(name + ".pem"), dir.file(name + ".key")};
}

TestCertificates make(const TempDir &dir)
{
    // Both authorities come before the servers that they sign. The first failure skips the rest,
    // and the caller gets empty texts instead of paths to half of the files.
    const bool made = makeAuthority(dir, "ca", "Zuna Test CA") && makeAuthority(dir, "system-ca", "Zuna System CA") &&
                      makeServer(dir, "server", "ca", "IP:127.0.0.1,DNS:localhost", 2) &&
                      makeServer(dir, "wrong-name", "ca", "DNS:jiny.server.invalid", 3) &&
                      makeServer(dir, "system-server", "system-ca", "IP:127.0.0.1", 4);
    if (!made)
        return {};
    // The fields hold file paths, not PEM text.
    return {dir.file("ca.pem"), server(dir, "server"), server(dir, "wrong-name"), dir.file("system-ca.pem"),
            server(dir, "system-server")};
}

} // namespace

const TestCertificates &testCertificates()
{
    // Declared before certificates because make writes into it; static, so it lives on while tests
    // use the returned paths.
    static const TempDir dir;
    static const TestCertificates certificates = make(dir);
    return certificates;
}

} // namespace zuna::test
