/*
 * Keeps a horizontal strip's width and scrollbar mode in step with a list of its buttons. The list
 * is rebuilt from the content's direct children one frame after each enabling; the width is summed
 * from that list, and the scrollbar mode follows from the width. Adding or removing an element
 * measures again, then scrolls to the end. Both content and scrollRect must be set, as they are
 * used unchecked.
 */
#include "game/panels/ScrollViewOptimizer.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(ScrollViewOptimizer)

namespace {
void setWidth(Object& o, float width) {
    RectTransform& r = o.rect();
    r.setSize({width, r.size().y});
}
}  // namespace

void ScrollViewOptimizer::onEnabled() {
    startRoutine(RefreshNextFrame());
    Log::info(format("内容子物体数量: {0}", content->childCount()));
}

Routine ScrollViewOptimizer::RefreshNextFrame() {
    co_await WaitFrame();
    GetAllButtonsInContent();
}

void ScrollViewOptimizer::onStart() {
    layoutGroup = content->getComponent<HorizontalLayoutGroup>();
    // Without a layout group, the spacing, width and scroll position are all left as they were.
    if (!layoutGroup) {
        Log::error(format("{0} 没有 HorizontalLayoutGroup 组件", content->name()));
        return;
    }
    layoutGroup->spacing = elementSpacing;
    AdjustContentWidth();
    scrollRect->setHorizontalNormalizedPosition(0);
}

void ScrollViewOptimizer::GetAllButtonsInContent() {
    // Rebuilt from nothing, so repeated enabling adds no duplicates.
    uiElements.clear();
    Object* c = content.operator->();
    for (int i = 0; i < c->childCount(); ++i)
        if (c->child(i)->getComponent<Button>()) uiElements.emplace_back(c->child(i));
    Log::info(format("找到 {0} 个按钮元素。", uiElements.size()));
}

void ScrollViewOptimizer::AdjustContentWidth() {
    float width = 0;
    for (const auto& e : uiElements)
        if (e) width += e->rect().size().x + elementSpacing;  // a destroyed element measures nothing
    setWidth(*content, width);
    UpdateScrollbarRange();
}

void ScrollViewOptimizer::UpdateScrollbarRange() {
    ScrollView& view = *scrollRect;
    Object* viewport = view.viewport ? view.viewport.get() : view.gameObject();
    // Compares the content's current width, so it has to run after setWidth. Equal widths count as
    // fitting.
    view.horizontalScrollbarVisibility = content->rect().size().x > viewport->rect().size().x
                                             ? ScrollView::AutoHideAndExpandViewport
                                             : ScrollView::AutoHide;
}

void ScrollViewOptimizer::ScrollToEnd() { scrollRect->setHorizontalNormalizedPosition(1); }

void ScrollViewOptimizer::AddUIElement(Ref<Object> element) {
    element->setParent(content.operator->(), false);
    AdjustContentWidth();
    ScrollToEnd();
}

void ScrollViewOptimizer::RemoveUIElement(Ref<Object> element) {
    // Dropped from the list before the destroy, so the measuring below no longer includes it.
    uiElements.erase(std::remove(uiElements.begin(), uiElements.end(), element), uiElements.end());
    if (element) engine().destroy(element.get());
    AdjustContentWidth();
    ScrollToEnd();
}

}  // namespace jl
