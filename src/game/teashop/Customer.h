// One kind of tea-shop customer: its expression pictures and the one it shows now.
#pragma once

#include <vector>

#include "engine/assets.h"

namespace jl {

// A plain record; the shop's list holds shared instances, so the shop's current customer and the
// list entry are the same record and its expression lives as long as the scene.
struct Customer {
    std::vector<Sprite> expressions;  // = {} // pictures by index; the shop uses 0 served, 1 waiting, 2 wrong
    int currentExpressionIndex = 1;   // = 1 // the expression last chosen

    // The picture of expressionIndex, remembered as current; outside the list an error is logged and
    // the current picture comes back unchanged.
    Sprite SetExpression(int expressionIndex);
    // The current picture; none (and an error) when the list is too short to hold it.
    Sprite GetCurrentExpression() const;

    template <class B>
    static void reflect(B& r) {
        r.field("expressions", &Customer::expressions).readonly("currentExpressionIndex", &Customer::currentExpressionIndex);
    }
};

}  // namespace jl
