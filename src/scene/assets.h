// The asset database a scene load checks names against: sprites, audio clips and skeleton data by
// asset name. A folder describes its assets in an optional `assets.json`:
//   {"sprites": ["btn", ...], "clips": ["click", ...], "skeletons": {"jelly": "skeletons/jelly.json"}}
// (skeleton paths relative to the folder), and every *.png, *.wav, *.ogg and *.mp3 file under the
// folder is known by its file name without the extension as well.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skeleton/skeleton_data.h"

namespace jl {

class Assets {
public:
    // Adds what `dir` holds to this database. False (with *errors told why) when assets.json exists
    // but cannot be read; a folder without one is fine.
    bool load(const std::string& dir, std::vector<std::string>* errors = nullptr);

    void addSprite(const std::string& name) { sprites_.insert(name); }
    void addClip(const std::string& name) { clips_.insert(name); }
    // A scene of the build; until one is added any scene name is taken as known.
    void addScene(const std::string& name) { scenes_.insert(name); }
    // A skeleton asset read from a file on first use.
    void addSkeletonFile(const std::string& name, const std::string& path);
    // A skeleton asset already in memory (tests, benchmarks).
    void addSkeleton(const std::string& name, std::shared_ptr<const SkeletonData> data);

    bool hasSprite(const std::string& name) const { return sprites_.count(name) > 0; }
    bool hasClip(const std::string& name) const { return clips_.count(name) > 0; }
    bool hasSkeleton(const std::string& name) const { return skeletons_.count(name) > 0; }
    // kind: "sprite", "clip", "skeleton" or "scene".
    bool has(const std::string& kind, const std::string& name) const;
    // The skeleton data, loaded once and then shared; null (and the reason in *error) when the name
    // is unknown or its file does not load.
    std::shared_ptr<const SkeletonData> skeleton(const std::string& name, std::string* error = nullptr) const;

private:
    struct SkeletonEntry {
        std::string path;
        mutable std::shared_ptr<const SkeletonData> data;
        mutable bool tried = false;
        mutable std::string error;
    };
    std::set<std::string> sprites_, clips_, scenes_;
    std::map<std::string, SkeletonEntry> skeletons_;
};

}  // namespace jl
