#include "platform/desktop/curl_web_requests.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/app_settings.h"
#include "engine/engine.h"

namespace jl {

struct CurlWebRequests::State {
    struct Finished {
        Done done;
        bool ok;
        std::string text;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex;
    std::vector<Finished> finished;  // guarded by mutex
    std::vector<Worker> workers;     // main thread only
    std::atomic<bool> stopping{false};

    void joinFinishedWorkers() {
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

namespace {

// libcurl and its TLS libraries are opened at the first request: linked, they and their set-up
// take megabytes of every run, and most runs never ask the network.
struct CurlApi {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    X509_STORE* (*ssl_ctx_get_cert_store)(const SSL_CTX*);
    int (*x509_store_load_file)(X509_STORE*, const char*);
    std::string error;  // empty: every entry is there
};

template <class F>
void bind(void* lib, const char* name, F& out, std::string& error) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (!out && error.empty()) error = std::string("HTTPS is unavailable: libcurl has no ") + name;
}

// Main thread only, before any transfer's thread: curl_global_init is not thread-safe.
const CurlApi& curlApi() {
    static const CurlApi api = [] {
        CurlApi a{};
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            a.error = std::string("HTTPS is unavailable: ") + (why ? why : "libcurl.so.4 could not be opened");
            return a;
        }
        bind(lib, "curl_global_init", a.global_init, a.error);
        bind(lib, "curl_easy_init", a.easy_init, a.error);
        bind(lib, "curl_easy_setopt", a.easy_setopt, a.error);
        bind(lib, "curl_easy_perform", a.easy_perform, a.error);
        bind(lib, "curl_easy_getinfo", a.easy_getinfo, a.error);
        bind(lib, "curl_easy_cleanup", a.easy_cleanup, a.error);
        bind(lib, "curl_easy_strerror", a.easy_strerror, a.error);
        // OpenSSL comes in with libcurl; the handle's lookup searches what it loaded.
        bind(lib, "SSL_CTX_get_cert_store", a.ssl_ctx_get_cert_store, a.error);
        bind(lib, "X509_STORE_load_file", a.x509_store_load_file, a.error);
        if (a.error.empty()) {
            a.global_init(CURL_GLOBAL_DEFAULT);
            // Transfers run on their own threads with CURLOPT_NOSIGNAL, so libcurl does not mask
            // SIGPIPE for us: a server that drops the connection mid-handshake would otherwise kill
            // the game.
            std::signal(SIGPIPE, SIG_IGN);
        }
        return a;
    }();
    return api;
}

struct Transfer {
    std::string body;
    size_t maxBody;
    bool tooLong = false;
    const std::atomic<bool>* stopping;
    std::string caFile;
    const CurlApi* api;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->maxBody) {
        t->tooLong = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

// Adds the configured root to the roots curl has already loaded, after its own set-up.
CURLcode onSslContext(CURL*, void* sslCtx, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const CurlApi& c = *t->api;
    X509_STORE* store = c.ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (!store || c.x509_store_load_file(store, t->caFile.c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// (ok, body or error text)
std::pair<bool, std::string> fetch(const CurlApi& c, const std::string& url, const CurlWebRequests::Options& o,
                                   const std::string& caFile, const std::atomic<bool>& stopping) {
    if (!c.error.empty()) return {false, c.error};
    CURL* curl = c.easy_init();
    if (!curl) return {false, "could not start a web request"};
    Transfer t{{}, o.maxBodyBytes, false, &stopping, caFile, &c};
    char errors[CURL_ERROR_SIZE] = {};
    c.easy_setopt(curl, CURLOPT_URL, url.c_str());
    c.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, o.totalTimeoutMs);
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    c.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    if (!caFile.empty()) {
        // The store changed here must not be shared with transfers that did not ask for the root.
        c.easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        c.easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        c.easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &t);
    }
    CURLcode rc = c.easy_perform(curl);
    long status = 0;
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    c.easy_cleanup(curl);
    if (t.tooLong) return {false, "the answer is longer than " + std::to_string(o.maxBodyBytes) + " bytes"};
    if (rc != CURLE_OK) return {false, errors[0] ? std::string(errors) : std::string(c.easy_strerror(rc))};
    if (status < 200 || status >= 300) return {false, "HTTP/1.1 " + std::to_string(status)};
    return {true, std::move(t.body)};
}

}  // namespace

CurlWebRequests::CurlWebRequests(Engine& engine) : CurlWebRequests(engine, Options{}) {}

CurlWebRequests::CurlWebRequests(Engine& engine, Options o) : options(o), state_(std::make_shared<State>()) {
    // Answers finished by the workers go to the main thread once a frame; the engine's queue is
    // touched only from here.
    std::weak_ptr<State> weak = state_;
    engine.addHook(Engine::Hook::EndOfFrame, [weak, &engine] {
        auto s = weak.lock();
        if (!s) return;
        std::vector<State::Finished> ready;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            ready.swap(s->finished);
        }
        for (auto& f : ready)
            engine.postMainThread([f = std::move(f)] { f.done(f.ok, f.text); });
        s->joinFinishedWorkers();
    });
}

CurlWebRequests::~CurlWebRequests() {
    state_->stopping = true;
    for (auto& w : state_->workers) w.thread.join();
    state_->workers.clear();
}

void CurlWebRequests::get(const std::string& url, Done done) {
    const CurlApi& api = curlApi();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    State* s = state_.get();  // outlives the thread: the destructor joins it
    Options o = options;
    std::string caFile = appSettings().caFile;
    std::thread worker([&api, s, url, o, caFile, done = std::move(done), flag]() mutable {
        auto [ok, text] = fetch(api, url, o, caFile, s->stopping);
        if (!s->stopping) {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->finished.push_back({std::move(done), ok, std::move(text)});
        }
        flag->store(true);
    });
    state_->workers.push_back({std::move(worker), flag});
}

}  // namespace jl
