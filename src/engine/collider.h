// The 2D box collider: a box in the object's own units, set by a scene and read by the components
// that fit or test it.
#pragma once

#include "engine/math.h"
#include "engine/object.h"

namespace jl {

class BoxCollider2D : public Component {
    JL_COMPONENT(BoxCollider2D)
public:
    Vec2 size{1, 1};  // = (1, 1)
    Vec2 offset;      // = (0, 0)
};

}  // namespace jl
