/*
 * Fills the asset database in two steps: a walk through the folder tree records image and audio
 * files by name, then the optional assets.json adds names and skeleton paths. Both feed the same
 * sets, so a name found twice counts once and several loads add up. Skeletons are only noted while
 * loading; the first lookup parses the file and keeps either the data or the reason it failed.
 */
#include "scene/assets.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace jl {

namespace fs = std::filesystem;

bool Assets::load(const std::string& dir, std::vector<std::string>* errors) {
    auto fail = [&](const std::string& why) {
        if (errors) errors->push_back(why);
        return false;
    };
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return fail(dir + ": not a folder");
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        // The folder part is dropped, so ui/btn.png and shop/btn.png both give the one name "btn".
        std::string stem = it->path().stem().string();
        if (ext == ".png") sprites_.insert(stem);
        else if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") clips_.insert(stem);
    }
    fs::path file = fs::path(dir) / "assets.json";
    if (!fs::exists(file, ec)) return true;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions turned off, a syntax error or an empty file gives a discarded value, which
    // the next test turns into an error.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail(file.string() + ": not a JSON object");
    bool ok = true;
    for (const char* kind : {"sprites", "clips"}) {
        if (!j.contains(kind)) continue;
        auto& list = j[kind];
        if (!list.is_array()) {
            ok = fail(file.string() + ": \"" + kind + "\" must be a list of names");
            continue;
        }
        for (auto& n : list) {
            if (!n.is_string()) {
                ok = fail(file.string() + ": \"" + kind + "\" must be a list of names");
                continue;
            }
            (kind[0] == 's' ? sprites_ : clips_).insert(n.get<std::string>());
        }
    }
    if (j.contains("skeletons")) {
        auto& map = j["skeletons"];
        if (!map.is_object()) return fail(file.string() + ": \"skeletons\" must map names to files");
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().is_string()) {
                ok = fail(file.string() + ": skeleton '" + it.key() + "' must name a file");
                continue;
            }
            // The file is not opened here, so a bad path shows up at the first skeleton() call. An
            // absolute path replaces `dir` in the join.
            addSkeletonFile(it.key(), (fs::path(dir) / it.value().get<std::string>()).string());
        }
    }
    return ok;
}

// Replaces an entry of the same name with an untried one, so the next lookup reads the new path.
// Data handed out earlier lives on through its shared_ptr.
void Assets::addSkeletonFile(const std::string& name, const std::string& path) {
    SkeletonEntry e;
    e.path = path;
    skeletons_[name] = std::move(e);
}

void Assets::addSkeleton(const std::string& name, std::shared_ptr<const SkeletonData> data) {
    SkeletonEntry e;
    e.data = std::move(data);
    // Marked as tried because there is no path to load from; null data is kept as a failed load.
    e.tried = true;
    if (!e.data) e.error = "no data";
    skeletons_[name] = std::move(e);
}

bool Assets::has(const std::string& kind, const std::string& name) const {
    if (kind == "sprite") return hasSprite(name);
    if (kind == "clip") return hasClip(name);
    if (kind == "skeleton") return hasSkeleton(name);
    if (kind == "scene") return scenes_.empty() || scenes_.count(name) > 0;
    return false;
}

std::shared_ptr<const SkeletonData> Assets::skeleton(const std::string& name, std::string* error) const {
    auto it = skeletons_.find(name);
    if (it == skeletons_.end()) {
        if (error) *error = "no skeleton asset '" + name + "'";
        return nullptr;
    }
    auto& e = it->second;
    if (!e.tried) {
        // Set before the result is known, so a failure is remembered too: later calls repeat the
        // stored error without reading the file again, until the entry is replaced.
        e.tried = true;
        e.data = SkeletonData::loadFile(e.path, &e.error);
    }
    if (!e.data && error) *error = e.error;
    return e.data;
}

}  // namespace jl
