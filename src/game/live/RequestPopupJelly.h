// The viewer-request popup: draws a jelly and a topping that a viewer asks for and holds the request
// that the eating interaction compares with the tray.
#pragma once

#include <memory>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "game/flow/JellyHolderData.h"
#include "game/live/LiveComment.h"
#include "game/live/Viewer.h"

namespace jl {

// What the player can make now, as the workshop knows it (its locked and unlocked items): a wish is
// drawn only from what this says can be made.
class WishMaker {
public:
    virtual ~WishMaker() = default;
    virtual bool canMakeJelly(const Sprite& jelly) const = 0;      // its mould and its bottle are free to pick
    virtual bool canMakeTopping(const Sprite& topping) const = 0;  // it is free to pick
};

class RequestPopupJelly : public Component {
    JL_COMPONENT(RequestPopupJelly)
public:
    Ref<Image> jelly;                     // = none // shows the requested jelly
    Ref<Image> blink;                     // = none // highlight; its sprite goes into the request unchanged
    Ref<Image> topping;                   // = none // shows the requested topping
    Ref<Image> ViewerAvt;                 // = none // the requesting viewer's avatar
    std::vector<Sprite> jellyImageList;   // = {} // jellies a request can name
    std::vector<Sprite> toppingImage;     // = {} // toppings a request can name
    std::shared_ptr<JellyHolderData> jellyRequestData = std::make_shared<JellyHolderData>();  // the current request
    Ref<LiveComment> liveComment;         // = none // source of the viewer's avatar
    std::shared_ptr<Viewer> viewer = std::make_shared<Viewer>();  // the current requesting viewer

    static constexpr int kViewerReward = 100;

    void GetRandomRequestJelly();
    void GetAndSetRandomImages();

    template <class B>
    static void reflect(B& t) {
        t.field("jelly", &RequestPopupJelly::jelly)
            .field("blink", &RequestPopupJelly::blink)
            .field("topping", &RequestPopupJelly::topping)
            .field("ViewerAvt", &RequestPopupJelly::ViewerAvt)
            .field("jellyImageList", &RequestPopupJelly::jellyImageList)
            .field("toppingImage", &RequestPopupJelly::toppingImage)
            .field("jellyRequestData", &RequestPopupJelly::jellyRequestData)
            .field("liveComment", &RequestPopupJelly::liveComment)
            .field("viewer", &RequestPopupJelly::viewer)
            .op("GetRandomRequestJelly", &RequestPopupJelly::GetRandomRequestJelly)
            .op("GetAndSetRandomImages", &RequestPopupJelly::GetAndSetRandomImages);
    }

private:
    Sprite GetRandomSpriteFromList(const std::vector<Sprite>& spriteList);
    const WishMaker* wishMaker() const;  // the loaded scenes' workshop, or null
};

}  // namespace jl
