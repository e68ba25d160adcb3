#include "game/teashop/Customer.h"

#include "engine/log.h"

namespace jl {

Sprite Customer::SetExpression(int expressionIndex) {
    if (expressionIndex >= 0 && expressionIndex < static_cast<int>(expressions.size())) {
        currentExpressionIndex = expressionIndex;
        return expressions[static_cast<size_t>(expressionIndex)];
    }
    Log::error("Invalid expression index");
    return GetCurrentExpression();
}

Sprite Customer::GetCurrentExpression() const {
    // A record with fewer pictures than its starting index would read past the list.
    if (currentExpressionIndex < 0 || currentExpressionIndex >= static_cast<int>(expressions.size())) {
        Log::error(format("Customer has no expression {0} (it has {1})", currentExpressionIndex, expressions.size()));
        return Sprite();
    }
    return expressions[static_cast<size_t>(currentExpressionIndex)];
}

}  // namespace jl
