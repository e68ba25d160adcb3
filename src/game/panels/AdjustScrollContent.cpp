#include "game/panels/AdjustScrollContent.h"

#include "engine/engine.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(AdjustScrollContent)

void AdjustScrollContent::AdjustContentSize() {
    Object* c = content.operator->();
    float total = 0;
    for (int i = 0; i < c->childCount(); ++i) total += c->child(i)->rect().size().x + spacing;
    // With no children there are no gaps: the strip is empty, not negative.
    if (c->childCount() > 0) total -= spacing;
    c->rect().setSize({total, c->rect().size().y});
}

}  // namespace jl
