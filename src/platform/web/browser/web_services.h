// The browser's services for the engine, each a thin call into the page's script (web/jellylive.js,
// the JellyPage object): localStorage as the store's area, Web Audio, fetch for web requests.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/services.h"
#include "engine/audio.h"
#include "platform/web/local_storage_store.h"

namespace jl {

class Engine;

// window.localStorage; a page without one (storage switched off) holds nothing and refuses writes.
class BrowserLocalStorage : public StringArea {
public:
    std::vector<std::string> keys() const override;
    std::optional<std::string> get(const std::string& key) const override;
    bool set(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
};

// Clips play through the page's Web Audio graph, which stays silent until the first gesture.
class WebAudio : public AudioOutput {
public:
    void play(const std::string& clip, bool loop, float volume, const void* source) override;
    void stop(const void* source) override;
    void setVolume(const void* source, float volume) override;
    void setMuted(bool m);
    bool muted() const { return muted_; }

private:
    int sourceId(const void* source);
    std::map<const void*, int> ids_;
    int next_ = 1;
    bool muted_ = false;
};

// GETs through the page's fetch, with the same limits as the desktop: the answer's headers within
// connectMs, the whole answer within totalMs, at most maxBodyBytes. Answered at the next input step.
class FetchWebRequests : public WebRequests {
public:
    struct Options {
        int connectMs = 10000;          // = 10 s
        int totalMs = 20000;            // = 20 s
        int maxBodyBytes = 1 << 20;     // = 1 MiB
    };
    FetchWebRequests(Engine& engine, Options options) : engine_(engine), options_(options) {}
    void get(const std::string& url, Done done) override;
    // The page's answer to request `id`.
    void finished(int id, bool ok, const std::string& textOrError);

private:
    Engine& engine_;
    Options options_;
    std::map<int, Done> pending_;
    int next_ = 1;
};

}  // namespace jl
