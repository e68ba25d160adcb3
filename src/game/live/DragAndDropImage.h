// A draggable UI picture: follows the pointer while dragged and, when IsReturn is set, snaps back to
// where the drag began when released. It never leaves its root canvas (a finger on the letterbox
// bars of a wide phone drags it to the edge, not out of sight), and a tray jelly released off the
// streamer's target area goes back to its place on the tray.
#pragma once

#include "engine/object.h"

namespace jl {

class DragAndDropImage : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
    JL_COMPONENT(DragAndDropImage)
public:
    bool IsReturn = false;  // = false // snap back to the drag's start when released

    void onStart() override;
    void onBeginDrag(PointerEvent&) override;
    void onDrag(PointerEvent&) override;
    void onEndDrag(PointerEvent&) override;

    template <class B>
    static void reflect(B& t) {
        t.field("IsReturn", &DragAndDropImage::IsReturn).readonly("initialPosition", &DragAndDropImage::initialPosition);
    }

private:
    Vec2 initialPosition;  // = anchored position at the start of the current drag
    Vec2 home_;            // anchored position when it started: a tray jelly's place
    void keepInsideCanvas();
};

}  // namespace jl
