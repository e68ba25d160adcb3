// The game scene's manager: carries the current shape-and-colour choice and the finished jelly from
// the workshop to the live stream, turns a shape and colour into a jelly skin name, shows the loading
// panels at start and reloads the game scene when a play-through ends.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/routine.h"
#include "game/flow/ItemData.h"
#include "game/flow/JellyHolderData.h"
#include "skeleton/skeleton_view.h"

namespace jl {

class GameManager : public Component {
    JL_COMPONENT(GameManager)
public:
    static constexpr const char* StartFlagKey = "HasClickedStartButton";

    // The registered manager; absent before one is created and once it is destroyed.
    static Ref<GameManager> Instance();

    // = the scene's record // the finished jelly the live stream puts on its tray
    std::shared_ptr<JellyHolderData> jellyData = std::make_shared<JellyHolderData>();
    // = the scene's record (None, None) // becomes the item buttons' running choice at the first pick
    std::shared_ptr<ItemData> jellyShapeClorItemData = std::make_shared<ItemData>();
    Ref<SkeletonView> skeletonView;  // = the view on this object, found at start
    Ref<Object> loadingPanel;        // = none
    Ref<Object> loadingPanel2;       // = none

    std::string SetShape(ItemData::ShapeType shape);
    void ApplyShapeToSkeleton(Ref<SkeletonView> view);
    void ApplyShapeAndColorToSkeleton(Ref<SkeletonView> view);
    void ReloadScene();

    void onCreated() override;
    void onStart() override;
    void onUpdate() override;
    void onDestroyed() override;

    static const std::array<std::string, 6> molds;
    static const std::array<std::string, 12> colors;

    template <class B>
    static void reflect(B& t) {
        t.staticProperty("Instance", [] { return Instance(); })
            .field("jellyData", &GameManager::jellyData)
            .field("jellyShapeClorItemData", &GameManager::jellyShapeClorItemData)
            .field("skeletonView", &GameManager::skeletonView)
            .staticProperty("molds", [] { return molds; })
            .staticProperty("colors", [] { return colors; })
            .field("loadingPanel", &GameManager::loadingPanel)
            .field("loadingPanel2", &GameManager::loadingPanel2)
            .op("ReloadScene", &GameManager::ReloadScene)
            .op("ApplyShapeToSkeleton", &GameManager::ApplyShapeToSkeleton)
            .op("ApplyShapeAndColorToSkeleton", &GameManager::ApplyShapeAndColorToSkeleton);
    }

    // The mould prefix of a shape: "mold1".."mold6", and "mold1" for every other value.
    static std::string ShapePrefix(ItemData::ShapeType shape);

private:
    std::string GetSkinName(ItemData::ShapeType shape, ItemData::ColorType color);
    Routine ReloadSceneAsync();
};

// Applying a skin: set the view's initial skin name and rebuild it from its data with that skin.
void applySkin(SkeletonView& view, const std::string& skinName);

}  // namespace jl
