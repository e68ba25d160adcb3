// A small HTTPS server on 127.0.0.1 for tests, and the certificates it serves, made with Debian's
// openssl tool: a test CA, a server certificate under it for 127.0.0.1, one under it for another
// host name, and a self-signed one for 127.0.0.1.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jl::test {

struct TestCertificates {
    std::string dir;
    std::string caPem;                           // the test CA
    std::string serverPem, serverKey;            // 127.0.0.1, under the test CA
    std::string otherHostPem, otherHostKey;      // "other.example", under the test CA
    std::string selfSignedPem, selfSignedKey;    // 127.0.0.1, self-signed
    bool ok = false;
    std::string error;
    static const TestCertificates& get();  // made once per process
};

class TlsTestServer {
public:
    enum class Mode {
        Answer,           // answers every GET with 200 and the body
        SilentTcp,        // accepts the connection and never starts TLS
        SilentAfterTls,   // completes TLS, reads the request, never answers
    };
    TlsTestServer(const std::string& certPem, const std::string& keyPem, Mode mode);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void setBody(std::string body);
    int requests() const { return requests_; }    // complete GETs read
    std::vector<std::string> paths() const;

private:
    void serve();
    void handle(int fd);
    void* ctx_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    Mode mode_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string body_;
    std::vector<std::string> paths_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace jl::test
