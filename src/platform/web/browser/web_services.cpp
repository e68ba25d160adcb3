/*
 * Carries the game's storage, sound and web request calls over to JavaScript and brings the
 * answers back. Storage calls answer at once, and an exception thrown by localStorage ends in the
 * JS glue instead of reaching the C++. Sounds are addressed by a number that stands for the
 * source's pointer. A web request answers later: its callback waits under an id until the page
 * reports that id through jl_web_done, and then goes on through the engine.
 */
#include "platform/web/browser/web_services.h"

#include <emscripten.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "platform/audio/sound_decode.h"

namespace jl {

namespace {

// Texts that JS hands back are malloc'd copies (allocateUTF8; null for none), taken over here.
std::optional<std::string> takeText(char* p) {
    if (!p) return std::nullopt;
    std::string s(p);
    std::free(p);
    return s;
}

}  // namespace

EM_JS(char*, jl_ls_keys, (), {
    try {
        var keys = [];
        for (var i = 0; i < localStorage.length; i++) keys.push(localStorage.key(i));
        return allocateUTF8(JSON.stringify(keys));
    } catch (e) {
        return 0;
    }
});

EM_JS(char*, jl_ls_get, (const char* key), {
    try {
        var v = localStorage.getItem(UTF8ToString(key));
        // Only null means a missing key. A stored empty text is returned as an allocated empty
        // string, so the caller gets a value and not nullopt.
        return v === null ? 0 : allocateUTF8(v);
    } catch (e) {
        return 0;
    }
});

EM_JS(int, jl_ls_set, (const char* key, const char* value), {
    try {
        localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        // setItem throws when the quota is full or storage is denied; the caller sees that as
        // false.
        return 0;
    }
});

EM_JS(void, jl_ls_remove, (const char* key), {
    try {
        localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});

EM_JS(void, jl_audio_play, (const char* clip, int loop, float volume, int source), {
    JellyPage.audio.play(UTF8ToString(clip), !!loop, volume, source);
});
EM_JS(void, jl_audio_stop, (int source), { JellyPage.audio.stop(source); });
EM_JS(void, jl_audio_volume, (int source, float volume), { JellyPage.audio.setVolume(source, volume); });
EM_JS(void, jl_audio_mute, (int muted), { JellyPage.audio.setMuted(!!muted); });

EM_JS(void, jl_fetch, (int id, const char* url, int connectMs, int totalMs, int maxBytes), {
    JellyPage.fetchText(id, UTF8ToString(url), connectMs, totalMs, maxBytes);
});

std::vector<std::string> BrowserLocalStorage::keys() const {
    auto text = takeText(jl_ls_keys());
    std::vector<std::string> out;
    // With exceptions turned off, text that does not parse gives a discarded value, which is no
    // array, so the list comes back empty.
    auto j = nlohmann::json::parse(text.value_or("[]"), nullptr, false);
    if (j.is_array())
        for (auto& k : j)
            if (k.is_string()) out.push_back(k.get<std::string>());
    return out;
}

std::optional<std::string> BrowserLocalStorage::get(const std::string& key) const {
    return takeText(jl_ls_get(key.c_str()));
}

bool BrowserLocalStorage::set(const std::string& key, const std::string& value) {
    return jl_ls_set(key.c_str(), value.c_str()) != 0;
}

void BrowserLocalStorage::remove(const std::string& key) { jl_ls_remove(key.c_str()); }

// Gives a source the same number on each call until stop forgets it. next_ moves on only when an
// entry was really added, and numbers are not handed out again.
int WebAudio::sourceId(const void* source) {
    if (!source) return 0;  // a one-shot
    auto [it, fresh] = ids_.try_emplace(source, next_);
    if (fresh) ++next_;
    return it->second;
}

void WebAudio::play(const std::string& clip, bool loop, float volume, const void* source) {
    jl_audio_play(clip.c_str(), loop ? 1 : 0, volume, sourceId(source));
}

void WebAudio::stop(const void* source) {
    // Null is never put in the map, so a one-shot cannot be stopped or have its volume changed
    // through here.
    auto it = ids_.find(source);
    if (it == ids_.end()) return;
    jl_audio_stop(it->second);
    ids_.erase(it);  // a source made later at the same address is another source
}

void WebAudio::setVolume(const void* source, float volume) {
    auto it = ids_.find(source);
    if (it != ids_.end()) jl_audio_volume(it->second, volume);
}

void WebAudio::setMuted(bool m) {
    muted_ = m;
    jl_audio_mute(m ? 1 : 0);
}

// The page hands a sound file's bytes here and gets the samples back as mono floats for Web Audio,
// decoded by the same code as the window's: [rate, frames, samples...] in a buffer the page frees;
// null when the bytes are not a sound.
extern "C" EMSCRIPTEN_KEEPALIVE float* jl_decode_sound(const uint8_t* data, int size) {
    if (!data || size <= 0) return nullptr;
    DecodedSound sound = decodeOggVorbis(data, static_cast<size_t>(size));
    if (!sound.ok()) return nullptr;
    std::vector<int16_t> mono = downmixToMono(sound);
    // Two floats more than the samples, for the rate and the frame count in front.
    auto* out = static_cast<float*>(std::malloc((mono.size() + 2) * sizeof(float)));
    if (!out) return nullptr;
    out[0] = static_cast<float>(sound.rate);
    out[1] = static_cast<float>(mono.size());
    // Scales 16-bit samples to -1 up to just under 1: -32768 becomes -1, 16384 becomes 0.5.
    for (size_t i = 0; i < mono.size(); ++i) out[i + 2] = static_cast<float>(mono[i]) / 32768.f;
    return out;
}

void FetchWebRequests::get(const std::string& url, Done done) {
    int id = next_++;
    // Stored before the fetch starts, so an answer finds its callback however early it comes.
    pending_[id] = std::move(done);
    jl_fetch(id, url.c_str(), options_.connectMs, options_.totalMs, options_.maxBodyBytes);
}

void FetchWebRequests::finished(int id, bool ok, const std::string& textOrError) {
    auto it = pending_.find(id);
    // An id that is unknown or already answered is ignored, so a callback is passed on at most
    // once.
    if (it == pending_.end()) return;
    Done done = std::move(it->second);
    pending_.erase(it);
    // The text is captured by copy, because the caller's string may be a temporary that is gone
    // when the callback runs.
    engine_.postMainThread([done = std::move(done), ok, textOrError] { done(ok, textOrError); });
}

}  // namespace jl
