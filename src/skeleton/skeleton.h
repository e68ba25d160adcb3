// A posable instance of skeleton data: bone poses and world transforms, slot attachments and
// colours, the current skin, and the list of quads a renderer draws.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "skeleton/skeleton_data.h"

namespace jl {

struct Bone {
    const BoneData* data = nullptr;
    int parent = -1;  // index into Skeleton::bones(), -1 for a root
    // Local pose, relative to the parent (the setup pose unless posed).
    float x = 0, y = 0;
    float rotation = 0;  // degrees
    float scaleX = 1, scaleY = 1;
    // World transform after Skeleton::updateWorldTransform(): p' = [a b; c d] p + (worldX, worldY).
    float a = 1, b = 0, c = 0, d = 1;
    float worldX = 0, worldY = 0;

    Vec2 localToWorld(Vec2 p) const { return {a * p.x + b * p.y + worldX, c * p.x + d * p.y + worldY}; }
};

struct Slot {
    const SlotData* data = nullptr;
    std::string attachmentName;             // "" = nothing shown
    const Attachment* attachment = nullptr;  // resolved from the skins; null when absent
    Color color;                             // = the setup colour
};

// One attachment to draw, in skeleton space (y up).
struct DrawQuad {
    std::string region;  // sprite asset name
    Vec2 corners[4];     // the region's bottom-left, bottom-right, top-right, top-left
    int slot = 0;        // slot index; the list is in slot (draw) order
    Color color;         // skeleton colour times slot colour
};

class Skeleton {
public:
    // Starts in the setup pose with the default skin (if the data has one). A null data gives an
    // empty skeleton.
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& data() const { return *data_; }
    const std::shared_ptr<const SkeletonData>& sharedData() const { return data_; }

    // "" or "default" means the default skin (none at all if the data has no "default"); true.
    // A name the data lacks: warning, the current skin stays, false.
    bool setSkin(const std::string& name);
    const Skin* skin() const { return skin_; }  // null when there is none
    // The current skin's name: "default" for the default skin, "" when there is none.
    std::string skinName() const { return skin_ ? skin_->name() : std::string(); }

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();  // setup attachments and colours

    // Shows `attachmentName` on the slot ("" hides it); the lookup is the current skin, then the
    // default skin. An unknown slot or name does nothing and returns false.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    void setSlotAttachment(int slotIndex, const std::string& attachmentName);  // no checks beyond range

    // Bone world matrices from the local poses, parents first.
    void updateWorldTransform();

    // Quads of every slot with an attachment, in draw order, from the last world transform.
    std::vector<DrawQuad> drawList() const;
    void drawList(std::vector<DrawQuad>& out) const;  // reuses `out`'s storage

    std::vector<Bone>& bones() { return bones_; }
    const std::vector<Bone>& bones() const { return bones_; }
    std::vector<Slot>& slots() { return slots_; }
    const std::vector<Slot>& slots() const { return slots_; }
    Bone* findBone(std::string_view name);
    Slot* findSlot(std::string_view name);

    Color color;  // = white; tints every quad

private:
    const Attachment* resolve(int slotIndex, const std::string& name) const;

    std::shared_ptr<const SkeletonData> data_;
    const Skin* skin_ = nullptr;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
};

}  // namespace jl
