// Marks an advert button or offer: without a host app to serve the advert, its object hides itself
// whenever it becomes active, so no child is offered an advert that cannot play.
#pragma once

#include "engine/object.h"

namespace jl {

class HostOnly : public Component {
    JL_COMPONENT(HostOnly)
public:
    void onEnabled() override;

    template <class B>
    static void reflect(B&) {}
};

}  // namespace jl
