// The IP lookup over real HTTPS: a server on 127.0.0.1 with certificates made by the test, libcurl on
// a worker thread, the answer applied on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app_settings.h"
#include "game/host/AreaAdMgr.h"
#include "support/host_fixture.h"
#include "platform/desktop/curl_web_requests.h"
#include "support/tls_test_server.h"

using namespace jl;
using jl::test::HostWorld;
using jl::test::TestCertificates;
using jl::test::TlsTestServer;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the answers the real requests deliver, so the test knows when to stop ticking.
class CountingWeb : public WebRequests {
public:
    // Wraps the real requests and passes each call on unchanged. The callback handed to the inner
    // object captures this wrapper, so the wrapper has to outlive the requests it forwards.
    explicit CountingWeb(std::shared_ptr<WebRequests> inner) : inner_(std::move(inner)) {}
    void get(const std::string& url, Done done) override {
        // Counted before forwarding, so answered cannot get ahead of asked even if the inner
        // object were to answer at once.
        ++asked;
        inner_->get(url, [this, done](bool ok, const std::string& t) {
            ++answered;
            done(ok, t);
        });
    }
    int asked = 0, answered = 0;

private:
    std::shared_ptr<WebRequests> inner_;
};

// A host world wired to real HTTPS requests. The settings are shared by the whole process, so the
// constructor changes them for one test and the destructor puts them back.
struct HttpsWorld : HostWorld {
    // Member initializers run before the constructor body, so this copy is taken before the
    // endpoint and the CA are changed.
    AppSettings saved = appSettings();
    std::shared_ptr<CountingWeb> web;
    explicit HttpsWorld(const std::string& endpoint, bool trustTestCa = true, long connectMs = 3000, long totalMs = 5000) {
        CurlWebRequests::Options o;
        o.connectTimeoutMs = connectMs;
        o.totalTimeoutMs = totalMs;
        web = std::make_shared<CountingWeb>(std::make_shared<CurlWebRequests>(e, o));
        e.setWeb(web);
        scenes({"Entry"});
        appSettings().ipEndpoint = endpoint;
        // Without the test CA the server's certificate has no trusted issuer, which is how the
        // untrusted case below is set up.
        appSettings().caFile = trustTestCa ? TestCertificates::get().caPem : "";
    }
    ~HttpsWorld() { appSettings() = saved; }
    // Runs frames (in real time too) until the answer has been applied; the wall time it took.
    double lookUp(double limitSeconds = 15) {
        auto start = Clock::now();
        AreaAdMgr::Ins()->RequestAdress();
        // The loop ends when each request has its answer, or at the limit. If RequestAdress sends
        // nothing new the counts are already equal and no frame runs here.
        while (web->answered < web->asked && Clock::now() - start < std::chrono::duration<double>(limitSeconds)) {
            e.tick();
            // The transfer runs on another thread in real time, so the loop gives it time between
            // frames instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        e.runFrames(2);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    bool restricted() { return AreaAdMgr::Ins()->是禁区; }
};

// The city is pasted between the quotes without escaping, so it must not contain quotes or
// backslashes.
std::string answer(const std::string& city) {
    return R"({"code":0,"data":{"country":"中国","province":"","city":")" + city + R"(","ip":"127.0.0.1","server_time":1}})";
}

class IpLookupHttps : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can use the
    // certificates without checking them again.
    void SetUp() override {
        const auto& c = TestCertificates::get();
        ASSERT_TRUE(c.ok) << c.error;
    }
    const TestCertificates& certs() { return TestCertificates::get(); }
};

TEST_F(IpLookupHttps, EachRestrictedCitySetsTheFlagAndANearMissDoesNot) {
    TlsTestServer server(certs().serverPem, certs().serverKey, TlsTestServer::Mode::Answer);
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* city;
        bool restricted;
    };
    // The last case is the first city without its final character. It must not count, so a match
    // on part of the name would fail here.
    for (auto c : {Case{"深圳市", true}, Case{"成都市", true}, Case{"南京市", true}, Case{"深圳", false}}) {
        server.setBody(answer(c.city));
        // The server is shared but the world is new for each city, because a world looks up its
        // address only once.
        HttpsWorld w(server.url());
        w.lookUp();
        EXPECT_EQ(w.restricted(), c.restricted) << c.city;
        EXPECT_TRUE(w.log.contains(LogLevel::Info, c.city)) << c.city;
        EXPECT_EQ(w.log.count(LogLevel::Error), 0) << c.city;
    }
    // One request per city. The endpoint is set to the bare server address, so the /getIp path
    // checked next was added by the lookup itself.
    EXPECT_EQ(server.requests(), 4);
    for (auto& p : server.paths()) EXPECT_EQ(p, "/getIp");
}

TEST_F(IpLookupHttps, CertificatesThatDoNotProveTheServerAreRefused) {
    struct Case {
        const char* what;
        std::string pem, key;
        bool trustTestCa;
    };
    const std::vector<Case> cases = {
        {"self-signed, not under the test CA", certs().selfSignedPem, certs().selfSignedKey, true},
        {"under the test CA for another host name", certs().otherHostPem, certs().otherHostKey, true},
        {"under a CA that is not trusted", certs().serverPem, certs().serverKey, false},
    };
    for (auto& c : cases) {
        TlsTestServer server(c.pem, c.key, TlsTestServer::Mode::Answer);
        ASSERT_TRUE(server.ok()) << c.what;
        // The server would name a restricted city, so a clear flag below shows that its answer was
        // not used.
        server.setBody(answer("深圳市"));
        HttpsWorld w(server.url(), c.trustTestCa);
        w.lookUp();
        EXPECT_FALSE(w.restricted()) << c.what;
        EXPECT_TRUE(w.log.contains(LogLevel::Error, "Failed to get city address: ")) << c.what;
        // The certificate is judged during the TLS handshake, before any HTTP request is sent, so
        // the server must have counted none.
        EXPECT_EQ(server.requests(), 0) << c.what << ": nothing was sent over the connection";
    }
}

TEST_F(IpLookupHttps, AServerThatNeverAnswersEndsWithinTheTimeouts) {
    struct Case {
        const char* what;
        TlsTestServer::Mode mode;
    };
    for (auto c : {Case{"no TLS handshake", TlsTestServer::Mode::SilentTcp},
                   Case{"no HTTP answer", TlsTestServer::Mode::SilentAfterTls}}) {
        TlsTestServer server(certs().serverPem, certs().serverKey, c.mode);
        ASSERT_TRUE(server.ok());
        // The limits are 300 ms to connect and 600 ms in total, far below the 10 s guard on the
        // loop.
        HttpsWorld w(server.url(), true, 300, 600);
        double took = w.lookUp(10);
        // One answer shows that the request itself gave up, not that the loop ran into its guard.
        EXPECT_EQ(w.web->answered, 1) << c.what;
        EXPECT_LT(took, 10) << c.what;
        EXPECT_TRUE(w.log.contains(LogLevel::Error, "Failed to get city address: ")) << c.what;
        EXPECT_FALSE(w.restricted());
    }
}

TEST_F(IpLookupHttps, ASecondRequestAddressDoesNothing) {
    TlsTestServer server(certs().serverPem, certs().serverKey, TlsTestServer::Mode::Answer);
    server.setBody(answer("南京市"));
    HttpsWorld w(server.url());
    w.lookUp();
    // No new request means this returns after its two closing frames. The short limit bounds the
    // wait if one were sent after all.
    w.lookUp(0.5);
    EXPECT_TRUE(w.restricted());
    EXPECT_EQ(w.web->asked, 1);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(IpLookupHttps, AnAnswerThatIsNotJsonIsAnErrorAndNoCrash) {
    TlsTestServer server(certs().serverPem, certs().serverKey, TlsTestServer::Mode::Answer);
    // The page contains the name of a restricted city, so searching the raw text instead of
    // parsing it would set the flag.
    server.setBody("<html>深圳市</html>");
    HttpsWorld w(server.url());
    w.lookUp();
    EXPECT_FALSE(w.restricted());
    EXPECT_TRUE(w.log.contains(LogLevel::Error, "Failed to read city address"));
}

TEST_F(IpLookupHttps, OnlyHttpsIsSpoken) {
    HttpsWorld w("http://127.0.0.1:1");
    w.lookUp();
    // A request that fails still gets its callback, so a caller is not left waiting.
    EXPECT_EQ(w.web->answered, 1);
    EXPECT_TRUE(w.log.contains(LogLevel::Error, "Failed to get city address: "));
}

TEST_F(IpLookupHttps, ClosingTheRequestsMidTransferAbortsWithoutACallback) {
    TlsTestServer server(certs().serverPem, certs().serverKey, TlsTestServer::Mode::SilentAfterTls);
    Engine e;
    // This test builds its requests without HttpsWorld, so it saves and restores the shared
    // settings by hand.
    AppSettings saved = appSettings();
    appSettings().caFile = certs().caPem;
    bool called = false;
    auto start = Clock::now();
    {
        CurlWebRequests web(e);  // the default 10 s / 20 s timeouts
        web.get(server.url() + "/getIp", [&](bool, const std::string&) { called = true; });
        // Gives the transfer time to get under way, so that leaving the scope interrupts it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // If the aborted request had left a callback queued on the engine, these frames would give it
    // the chance to run.
    e.runFrames(3);
    appSettings() = saved;
    EXPECT_FALSE(called);
    // Well under the default timeouts, so the destructor cannot have sat them out.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
}

}  // namespace
