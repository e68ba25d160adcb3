// The engine's own components, as scene files name and set them.
#include "engine/audio.h"
#include "engine/collider.h"
#include "engine/modal_panel.h"
#include "scene/reflect.h"
#include "skeleton/skeleton_view.h"

namespace jl {

namespace {

// One declaration for both text components, which keeps their scene names identical. C must have
// each member used here, or the instantiation does not compile. The three properties have a getter
// and no setter, since methods of the component compute them.
template <class C>
void declareText(TypeBuilder<C>& t) {
    t.field("text", &C::text).field("fontSize", &C::fontSize).field("color", &C::color).field("alignment", &C::alignment);
    t.property("shown", [](const C& c) { return c.shown(); });
    t.property("preferredWidth", [](const C& c) { return c.preferredWidth(); });
    t.property("preferredHeight", [](const C& c) { return c.preferredHeight(); });
}

// The lambda runs during static initialisation, as the initialiser of a constant that nothing here
// reads. Initialisers in other source files may run before or after it, so the declarations must
// not rely on objects that those set up.
[[maybe_unused]] const bool registered = [] {
    registerComponentWith<Image>([](TypeBuilder<Image>& t) {
        // The strings are the names scene files use. Renaming a C++ member leaves the files valid
        // as long as its string stays; changing a string breaks the scenes that use it.
        t.field("sprite", &Image::sprite)
            .field("color", &Image::color)
            .field("raycastTarget", &Image::raycastTarget)
            .field("preserveAspect", &Image::preserveAspect)
            .field("fillAmount", &Image::fillAmount);
    });
    registerComponentWith<Button>([](TypeBuilder<Button>& t) {
        t.field("interactable", &Button::interactable).field("onClick", &Button::onClick);
        t.property("isPressed", [](const Button& b) { return b.isPressed(); });
    });
    registerComponentWith<Text>([](TypeBuilder<Text>& t) { declareText(t); });
    registerComponentWith<BasicText>([](TypeBuilder<BasicText>& t) { declareText(t); });
    registerComponentWith<Slider>([](TypeBuilder<Slider>& t) {
        // `value` goes through value() and setValue() instead of being bound to a member, so a
        // write from a scene runs the setter. `normalizedValue` has a getter alone.
        // `onValueChanged` is declared readonly, unlike Button's onClick, which is an ordinary
        // field.
        t.field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .property("value", [](const Slider& s) { return s.value(); }, [](Slider& s, float v) { s.setValue(v); })
            .property("normalizedValue", [](const Slider& s) { return s.normalizedValue(); })
            .readonly("onValueChanged", &Slider::onValueChanged)
            .field("fillRect", &Slider::fillRect);
    });
    registerComponentWith<AlphaGroup>([](TypeBuilder<AlphaGroup>& t) {
        t.field("alpha", &AlphaGroup::alpha)
            .field("interactable", &AlphaGroup::interactable)
            .field("blocksRaycasts", &AlphaGroup::blocksRaycasts);
    });
    registerComponentWith<HorizontalLayoutGroup>([](TypeBuilder<HorizontalLayoutGroup>& t) {
        t.field("spacing", &HorizontalLayoutGroup::spacing)
            .field("paddingLeft", &HorizontalLayoutGroup::paddingLeft)
            .field("paddingRight", &HorizontalLayoutGroup::paddingRight)
            .field("paddingTop", &HorizontalLayoutGroup::paddingTop)
            .field("paddingBottom", &HorizontalLayoutGroup::paddingBottom)
            .field("childControlWidth", &HorizontalLayoutGroup::childControlWidth)
            .field("childForceExpandWidth", &HorizontalLayoutGroup::childForceExpandWidth)
            .property("preferredWidth", [](const HorizontalLayoutGroup& h) { return h.preferredWidth(); });
    });
    registerComponentWith<ScrollView>([](TypeBuilder<ScrollView>& t) {
        // The scroll position is a property with both accessors, so setting it runs the view's own
        // method instead of writing a member directly.
        t.field("content", &ScrollView::content)
            .field("viewport", &ScrollView::viewport)
            .field("horizontalScrollbar", &ScrollView::horizontalScrollbar)
            .field("horizontal", &ScrollView::horizontal)
            .field("vertical", &ScrollView::vertical)
            .field("horizontalScrollbarVisibility", &ScrollView::horizontalScrollbarVisibility)
            .property(
                "horizontalNormalizedPosition", [](const ScrollView& s) { return s.horizontalNormalizedPosition(); },
                [](ScrollView& s, float v) { s.setHorizontalNormalizedPosition(v); });
    });
    registerComponentWith<Mask>([](TypeBuilder<Mask>& t) { t.field("showMaskGraphic", &Mask::showMaskGraphic); });
    // There is nothing to set, but the type still has to be registered for scene files to name it.
    registerComponentWith<ModalPanel>([](TypeBuilder<ModalPanel>&) {});
    registerComponentWith<BoxCollider2D>([](TypeBuilder<BoxCollider2D>& t) {
        t.field("size", &BoxCollider2D::size).field("offset", &BoxCollider2D::offset);
    });
    registerComponentWith<AudioSource>([](TypeBuilder<AudioSource>& t) {
        // Operations are called by name through callOperation, which is how a click binding
        // reaches them: with op "Play" and the bare path of an object holding an Image and an
        // AudioSource, the Image is passed over because it declares no operation, and the
        // AudioSource becomes the target.
        t.field("clip", &AudioSource::clip)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .field("volume", &AudioSource::volume)
            .field("mute", &AudioSource::mute)
            .property("isPlaying", [](const AudioSource& a) { return a.isPlaying(); })
            .op("Play", &AudioSource::play)
            .op("Stop", &AudioSource::stop);
    });
    registerComponentWith<EventListener>([](TypeBuilder<EventListener>& t) { t.field("onClick", &EventListener::onClick); });
    registerComponentWith<SkeletonView>([](TypeBuilder<SkeletonView>& t) {
        t.field("skeletonDataAsset", &SkeletonView::skeletonDataAsset)
            .field("initialSkinName", &SkeletonView::initialSkinName)
            .field("startingAnimation", &SkeletonView::startingAnimation)
            .field("startingLoop", &SkeletonView::startingLoop)
            .field("timeScale", &SkeletonView::timeScale)
            .checksNames([](const SkeletonView& v, const ReadContext& c) {
                // Without skeleton data there is no list to check the names against. A skeleton
                // name that could not be loaded was already reported when the field was read.
                const SkeletonData* d = v.skeletonDataAsset.get();
                if (!d) return;
                // An empty name means no starting animation was asked for and passes; any other
                // name must be found in the skeleton.
                if (!v.startingAnimation.empty() && !d->findAnimation(v.startingAnimation))
                    c.error("missing-asset", "startingAnimation '" + v.startingAnimation + "' is not an animation of this skeleton");
                // "default" is accepted without a lookup, so it passes even for a skeleton with no
                // skin of that name.
                if (!v.initialSkinName.empty() && v.initialSkinName != "default" && !d->findSkin(v.initialSkinName))
                    c.error("missing-asset", "initialSkinName '" + v.initialSkinName + "' is not a skin of this skeleton");
            })
            .property("skin", [](const SkeletonView& v) { return v.skinName(); })
            .property("animation", [](const SkeletonView& v) { return v.animationName(); });
    });
    // The value carries no meaning; returning one lets the lambda initialise a namespace-scope
    // constant.
    return true;
}();

}  // namespace

}  // namespace jl
