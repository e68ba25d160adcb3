// Sizes a horizontal scroll view's content to the buttons in it, every frame, and switches the
// horizontal scrollbar between its two auto-hide modes.
#pragma once

#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace jl {

class ScrollViewOptimizer : public Component {
    JL_COMPONENT(ScrollViewOptimizer)
public:
    Ref<ScrollView> scrollRect;
    Ref<Object> content;                  // carries a horizontal layout group
    std::vector<Ref<Object>> uiElements;  // the measured buttons, refreshed a frame after activation
    float elementSpacing = 10;            // = 10
    Ref<HorizontalLayoutGroup> layoutGroup;  // found on `content` at start

    void AddUIElement(Ref<Object> element);
    void RemoveUIElement(Ref<Object> element);

    void onEnabled() override;
    void onStart() override;
    void onUpdate() override { AdjustContentWidth(); }

    template <class B>
    static void reflect(B& t) {
        t.field("scrollRect", &ScrollViewOptimizer::scrollRect)
            .field("content", &ScrollViewOptimizer::content)
            .field("uiElements", &ScrollViewOptimizer::uiElements)
            .field("elementSpacing", &ScrollViewOptimizer::elementSpacing)
            .field("layoutGroup", &ScrollViewOptimizer::layoutGroup)
            .op("AddUIElement", &ScrollViewOptimizer::AddUIElement)
            .op("RemoveUIElement", &ScrollViewOptimizer::RemoveUIElement);
    }

private:
    Routine RefreshNextFrame();
    void GetAllButtonsInContent();
    void AdjustContentWidth();
    void UpdateScrollbarRange();
    void ScrollToEnd();
};

}  // namespace jl
