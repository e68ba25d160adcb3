// An audio output that writes down what it is asked to play; installed while it lives.
#pragma once

#include <string>
#include <vector>

#include "engine/audio.h"

namespace jl::test {

struct AudioRecorder : AudioOutput {
    std::vector<std::string> played;
    AudioRecorder() { setAudioOutput(this); }
    ~AudioRecorder() override { setAudioOutput(nullptr); }
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;
    void play(const std::string& clip, bool, float, const void*) override { played.push_back(clip); }
    void stop(const void*) override {}
};

}  // namespace jl::test
