// A modal panel: while one is open in the loaded scenes it takes every tap that falls on it (its
// rectangle is its dimmed backdrop) and the objects kept across loads (the hub's stamina bar) are
// neither drawn nor hit, so they can neither cover the panel nor take taps through it.
#pragma once

#include "engine/object.h"

namespace jl {

class ModalPanel : public Component, public PointerClickHandler {
    JL_COMPONENT(ModalPanel)
public:
    ~ModalPanel() override;
    void onPointerClick(PointerEvent&) override {}  // a tap on the backdrop goes nowhere else
    // Open panels are listed as they open and close, so the hit test and the drawing, which ask
    // every frame, need not walk the tree.
    void onEnabled() override;
    void onDisabled() override;
};

class Engine;
// Whether an active modal panel is open in the loaded scenes (kept objects aside).
bool modalPanelOpen(const Engine& e);

}  // namespace jl
