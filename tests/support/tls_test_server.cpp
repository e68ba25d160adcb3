/*
 * Makes short-lived certificates with the openssl command and runs a small TLS server on the
 * loopback address. The certificates are made once per process, on first use, and cover a matching
 * host, a wrong host and an issuer outside the test CA. The server listens before its single
 * thread starts, and that thread takes connections one at a time until the destructor stops it. A
 * mutex guards the reply body and the recorded paths, which tests and the thread share.
 * Connections meant to hang stay open in a list that is closed after the thread has been joined.
 */
#include "support/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace jl::test {

namespace {

// The command goes through the shell with its output discarded, and only exit status 0 counts as
// success. Arguments are joined unquoted, so they must not contain spaces.
bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

const TestCertificates& TestCertificates::get() {
    // A function-local static is initialized once, even with concurrent callers. A failure is kept
    // too, with its error text, and is not tried again.
    static const TestCertificates certs = [] {
        TestCertificates c;
        // A writable array is needed, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/jl-tls-XXXXXX";
        if (!mkdtemp(tmpl)) {
            c.error = "no temporary folder";
            return c;
        }
        c.dir = tmpl;
        auto p = [&](const char* f) { return c.dir + "/" + f; };
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        write(p("ip.ext"), "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n");
        write(p("other.ext"), "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:other.example\n");
        c.caPem = p("ca.pem");
        c.serverPem = p("server.pem"), c.serverKey = p("server.key");
        c.otherHostPem = p("other.pem"), c.otherHostKey = p("other.key");
        c.selfSignedPem = p("self.pem"), c.selfSignedKey = p("self.key");
        // Creates a key and a signing request, then has the test CA sign it. The alternative name
        // comes from the extension file at signing, not from the request. The CA files must
        // already exist.
        auto leaf = [&](const std::string& pem, const std::string& k, const char* cn, const char* ext) {
            std::string csr = pem + ".csr";
            return run("openssl req -new" + key + " -keyout " + k + " -out " + csr + " -subj /CN=" + cn) &&
                   run("openssl x509 -req -in " + csr + " -CA " + c.caPem + " -CAkey " + p("ca.key") +
                       " -CAcreateserial -days 2 -out " + pem + " -extfile " + p(ext));
        };
        // The chain stops at the first failure, and the CA comes first because both leaf
        // certificates are signed with it. The self-signed one names the right address, which
        // leaves its missing issuer as the only reason to refuse it.
        c.ok = run("openssl req -x509" + key + " -keyout " + p("ca.key") + " -out " + c.caPem +
                   " -days 2 -subj /CN=JellyLiveTestCA") &&
               leaf(c.serverPem, c.serverKey, "127.0.0.1", "ip.ext") &&
               leaf(c.otherHostPem, c.otherHostKey, "other.example", "other.ext") &&
               run("openssl req -x509" + key + " -keyout " + c.selfSignedKey + " -out " + c.selfSignedPem +
                   " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1");
        if (!c.ok) c.error = "openssl could not make the test certificates in " + c.dir;
        return c;
    }();
    return certs;
}

TlsTestServer::TlsTestServer(const std::string& certPem, const std::string& keyPem, Mode mode) : mode_(mode) {
    // A client that refuses the certificate closes mid-handshake; the server's next write must fail
    // with EPIPE, not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certPem.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyPem.c_str(), SSL_FILETYPE_PEM) != 1) {
        // Freed here because `ctx_` is not set yet, so the destructor would not know of it.
        if (ctx) SSL_CTX_free(ctx);
        return;
    }
    ctx_ = ctx;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so parallel
    // test runs do not collide.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket already listens: a client connecting right after construction
    // waits in the backlog until the thread accepts it.
    thread_ = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer() {
    stop_ = true;
    // Joined before anything is closed, because the thread uses the listening socket, the context
    // and `held_` without a lock.
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsTestServer::setBody(std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = std::move(body);
}

std::vector<std::string> TlsTestServer::paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

void TlsTestServer::serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The short timeout brings the loop back to the stop flag about every 20 ms when no client
        // comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        timeval tv{2, 0};  // nothing here waits on a client for long
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // The connection is accepted but gets no TLS bytes, so the client's handshake hangs until
        // it gives up or the server is destroyed.
        if (mode_ == Mode::SilentTcp) {
            held_.push_back(fd);
            continue;
        }
        handle(fd);
    }
}

void TlsTestServer::handle(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    bool keep = false;
    if (SSL_accept(ssl) == 1) {
        std::string request;
        char buf[2048];
        // The blank line ending the headers may be split between reads, so the whole text is
        // searched each time. The size limit ends the loop for a client that never sends it.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        if (request.find("\r\n\r\n") != std::string::npos) {
            ++requests_;
            // The path lies between the first two spaces: for "GET /a HTTP/1.1" they are at 3 and
            // 6, giving two characters from position 4.
            size_t sp = request.find(' '), sp2 = request.find(' ', sp + 1);
            std::string body;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                paths_.push_back(request.substr(sp + 1, sp2 - sp - 1));
                // Copied under the lock so that the network write below does not hold up setBody
                // or paths.
                body = body_;
            }
            if (mode_ == Mode::Answer) {
                std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            } else {
                // In this mode the request is counted and its path recorded, but no reply is sent.
                keep = true;
            }
        }
    }
    // OpenSSL keeps errors in a per-thread queue; clearing it stops those of a refused handshake
    // from carrying over to the next client.
    ERR_clear_error();
    if (keep) {
        // The connection stays open and silent; the SSL object is dropped without a close notify.
        SSL_set_quiet_shutdown(ssl, 1);
        SSL_free(ssl);
        // SSL_free does not close a descriptor given through SSL_set_fd, so the socket outlives
        // the SSL object and is closed by the destructor.
        held_.push_back(fd);
        return;
    }
    SSL_free(ssl);
    ::close(fd);
}

}  // namespace jl::test
