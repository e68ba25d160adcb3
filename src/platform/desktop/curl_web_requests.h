// Web requests on the desktop: HTTPS GETs through libcurl, each on a thread of its own, answered on
// the main thread at a frame's input step. Certificates and host names are always checked; the
// app setting caFile only adds a trusted root to the system's.
#pragma once

#include <memory>
#include <string>

#include "engine/services.h"

namespace jl {

class Engine;

class CurlWebRequests : public WebRequests {
public:
    struct Options {
        long connectTimeoutMs = 10000;  // = 10 s // to set up the connection, TLS included
        long totalTimeoutMs = 20000;    // = 20 s // for the whole transfer
        size_t maxBodyBytes = 1 << 20;  // = 1 MiB // a longer answer is an error
    };

    explicit CurlWebRequests(Engine& engine);
    CurlWebRequests(Engine& engine, Options options);
    // Aborts the transfers still running and waits for their threads; their callbacks never run.
    ~CurlWebRequests() override;
    CurlWebRequests(const CurlWebRequests&) = delete;
    CurlWebRequests& operator=(const CurlWebRequests&) = delete;

    void get(const std::string& url, Done done) override;

    Options options;  // read when a request starts

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace jl
