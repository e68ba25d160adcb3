// Sizes a horizontal strip once, from its children: their widths and the gaps between them.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class AdjustScrollContent : public Component {
    JL_COMPONENT(AdjustScrollContent)
public:
    Ref<Object> content;
    float spacing = 10;  // = 10

    void onStart() override { AdjustContentSize(); }

    template <class B>
    static void reflect(B& t) {
        t.field("content", &AdjustScrollContent::content).field("spacing", &AdjustScrollContent::spacing);
    }

private:
    void AdjustContentSize();
};

}  // namespace jl
