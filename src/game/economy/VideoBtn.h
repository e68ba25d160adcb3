// A lock button for one item: the unlock price (100 coins) unlocks the item for good, remembered under the name of the
// item picture's sprite; an unlocked item's lock button hides itself whenever its screen is built.
#pragma once

#include <string>

#include "engine/object.h"

namespace jl {

class VideoBtn : public Component {
    JL_COMPONENT(VideoBtn)
public:
    void onStart() override { InitCanvas(); }

    const std::string& itemKey() const { return key_; }

    template <class B>
    static void reflect(B&) {}

private:
    std::string key_;  // taken at the first InitCanvas and kept for the presses
    bool keyTaken_ = false;

    void InitCanvas();
    void OnPress();
    bool UnLock();
};

}  // namespace jl
