// The privacy policy and the terms as the game's own text, for when no host app shows them: a panel
// with a title and a long text that scrolls inside a masked window, by dragging it or with the two
// arrow buttons. The texts are scene data. It sits on the masked window, inside the hidden panel.
#pragma once

#include <string>

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class PolicyText : public Component, public BeginDragHandler, public DragHandler {
    JL_COMPONENT(PolicyText)
public:
    Ref<Object> panel;  // shown with a text, hidden by Close
    Ref<Text> title;
    Ref<Text> body;     // a child of this object, pinned at its top edge; moves up as it scrolls
    std::string privacyTitle = "隐私政策";  // = "隐私政策"
    std::string privacyText;
    std::string termsTitle = "用户协议";    // = "用户协议"
    std::string termsText;
    float step = 240;  // = 240 // what an arrow scrolls, canvas units

    void ShowPrivacy();
    void ShowTerms();
    void Close();
    void ScrollUp();
    void ScrollDown();

    float scrollOffset() const { return offset_; }  // 0 at the top
    float maxScroll() const;

    void onBeginDrag(PointerEvent&) override {}
    void onDrag(PointerEvent& e) override { scrollTo(offset_ + e.delta.y); }

    // The panel of the loaded scenes, whether shown or not; null when no scene has one.
    static PolicyText* find();
    // Shows the privacy policy (or the terms) here, or opens the scene "Policy" where both are.
    static void open(bool privacy);

    template <class B>
    static void reflect(B& t) {
        t.field("panel", &PolicyText::panel)
            .field("title", &PolicyText::title)
            .field("body", &PolicyText::body)
            .field("privacyTitle", &PolicyText::privacyTitle)
            .field("privacyText", &PolicyText::privacyText)
            .field("termsTitle", &PolicyText::termsTitle)
            .field("termsText", &PolicyText::termsText)
            .field("step", &PolicyText::step)
            .property("scrollOffset", [](const PolicyText& p) { return p.offset_; })
            .property("maxScroll", [](const PolicyText& p) { return p.maxScroll(); })
            .op("ShowPrivacy", &PolicyText::ShowPrivacy)
            .op("ShowTerms", &PolicyText::ShowTerms)
            .op("Close", &PolicyText::Close)
            .op("ScrollUp", &PolicyText::ScrollUp)
            .op("ScrollDown", &PolicyText::ScrollDown);
    }

private:
    float offset_ = 0;
    void show(const std::string& heading, const std::string& text);
    void scrollTo(float offset);
};

}  // namespace jl
