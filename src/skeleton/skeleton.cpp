/*
 * Holds the live pose of one skeleton and turns it into quads to draw. Bones and slots point into
 * the shared SkeletonData and start from its setup values; callers then change local bone values,
 * attachments or the skin. updateWorldTransform derives world matrices from the local values, and
 * drawList places each visible attachment through its slot's bone, so the transform update belongs
 * between posing and drawing. Slots keep both an attachment name and the attachment it resolves to
 * in the current skin.
 */
#include "skeleton/skeleton.h"

#include <cmath>

#include "engine/log.h"

namespace jl {

namespace {
Color multiply(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
}  // namespace

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    if (!data_) {
        Log::warning("Skeleton: no skeleton data; the skeleton is empty");
        data_ = SkeletonData::empty();
    }
    bones_.resize(data_->bones().size());
    for (size_t i = 0; i < bones_.size(); ++i) {
        // These pointers stay valid because data_ shares ownership of the data they point into.
        bones_[i].data = &data_->bones()[i];
        bones_[i].parent = bones_[i].data->parent;
    }
    slots_.resize(data_->slots().size());
    for (size_t i = 0; i < slots_.size(); ++i) slots_[i].data = &data_->slots()[i];
    // Has to be set before the setup pose, which looks up the slots' attachments through skin_.
    skin_ = data_->defaultSkin();
    setToSetupPose();
    updateWorldTransform();
}

// An empty name or "default" selects the data's default skin, which may be null. An unknown name
// changes nothing and returns false.
bool Skeleton::setSkin(const std::string& name) {
    const Skin* next = nullptr;
    if (name.empty() || name == "default") {
        next = data_->defaultSkin();
    } else {
        next = data_->findSkin(name);
        if (!next) {
            Log::warning(format("Skeleton '{0}': no skin named '{1}'; keeping skin '{2}'", data_->name(), name,
                                skinName()));
            return false;
        }
    }
    skin_ = next;
    // Slots keep the attachment names they show; only what those names resolve to changes.
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].attachment = resolve(static_cast<int>(i), slots_[i].attachmentName);
    return true;
}

// The current skin comes first and the default skin fills its gaps, so a skin needs to hold only
// what differs. Null means that the slot draws nothing. The default skin is not searched a second
// time when it is the current one.
const Attachment* Skeleton::resolve(int slotIndex, const std::string& name) const {
    if (name.empty()) return nullptr;
    if (skin_)
        if (const Attachment* a = skin_->attachment(slotIndex, name)) return a;
    if (const Skin* def = data_->defaultSkin(); def && def != skin_) return def->attachment(slotIndex, name);
    return nullptr;
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (Bone& b : bones_) {
        b.x = b.data->x;
        b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
    }
}

void Skeleton::setSlotsToSetupPose() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        s.color = s.data->color;
        setSlotAttachment(static_cast<int>(i), s.data->attachment.value_or(std::string()));
    }
}

// Unlike setSlotAttachment, this refuses a name that resolves to nothing and leaves the slot as it
// was. An empty name is accepted and clears the slot.
bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    Slot* s = findSlot(slotName);
    if (!s) return false;
    const Attachment* a = resolve(s->data->index, attachmentName);
    if (!attachmentName.empty() && !a) return false;
    s->attachmentName = attachmentName;
    s->attachment = a;
    return true;
}

// A name that the skins lack is still stored, with a null attachment: the slot shows nothing until
// a setSkin call finds a match for it.
void Skeleton::setSlotAttachment(int slotIndex, const std::string& attachmentName) {
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= slots_.size()) return;
    Slot& s = slots_[slotIndex];
    if (s.attachmentName == attachmentName) return;  // setSkin keeps the resolution current
    s.attachmentName = attachmentName;
    s.attachment = resolve(slotIndex, attachmentName);
}

// The matrix (a b; c d) applies scale first, then rotation, then the parent's matrix. For a parent
// at (10, 0) turned by 90 degrees with scale 1 it is (0 -1; 1 0), so a child at local (5, 0) lands
// at world (10, 5).
void Skeleton::updateWorldTransform() {
    for (Bone& bone : bones_) {
        float r = bone.rotation * kDeg2Rad;
        float cs = std::cos(r), sn = std::sin(r);
        float la = cs * bone.scaleX, lb = -sn * bone.scaleY;
        float lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        if (bone.parent < 0) {
            bone.a = la; bone.b = lb; bone.c = lc; bone.d = ld;
            bone.worldX = bone.x;
            bone.worldY = bone.y;
            continue;
        }
        // Parents precede children in the data, so the parent is already up to date.
        const Bone& p = bones_[bone.parent];
        bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
        bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
        bone.a = p.a * la + p.b * lc;
        bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc;
        bone.d = p.c * lb + p.d * ld;
    }
}

std::vector<DrawQuad> Skeleton::drawList() const {
    std::vector<DrawQuad> out;
    drawList(out);
    return out;
}

// Quads come out in slot order and overwrite those already in `out`, which spares a reallocation
// when the caller passes the same vector each frame. A reused quad still holds its old values, so
// any field added to DrawQuad must be set here too.
void Skeleton::drawList(std::vector<DrawQuad>& out) const {
    size_t n = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        const Attachment* att = slot.attachment;
        if (!att) continue;
        if (n == out.size()) out.emplace_back();
        DrawQuad& q = out[n++];
        q.region = att->region;
        q.slot = static_cast<int>(i);
        q.color = multiply(color, slot.color);
        // Attachment space -> bone space: scale, rotate, then offset.
        float r = att->rotation * kDeg2Rad;
        float cs = std::cos(r), sn = std::sin(r);
        // Half sizes, as the attachment is centred on its own origin: a width of 100 with scaleX
        // 0.5 runs from -25 to 25 before rotation and offset.
        float hw = att->width * 0.5f * att->scaleX, hh = att->height * 0.5f * att->scaleY;
        const Vec2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        const Bone& bone = bones_[slot.data->bone];
        for (int k = 0; k < 4; ++k) {
            Vec2 p{cs * local[k].x - sn * local[k].y + att->x, sn * local[k].x + cs * local[k].y + att->y};
            q.corners[k] = bone.localToWorld(p);
        }
    }
    // Drops quads left over from a longer earlier list.
    out.resize(n);
}

// An index in the data is also the position in bones_, since the constructor fills both in the
// same order; findSlot relies on the same for slots_. An unknown name gives null.
Bone* Skeleton::findBone(std::string_view name) {
    const BoneData* d = data_->findBone(name);
    return d ? &bones_[d->index] : nullptr;
}

Slot* Skeleton::findSlot(std::string_view name) {
    const SlotData* d = data_->findSlot(name);
    return d ? &slots_[d->index] : nullptr;
}

}  // namespace jl
