// Marks the completion panel so that the stage flow can refer to it.
#pragma once

#include "engine/object.h"

namespace jl {

class CompleteConterller : public Component {
    JL_COMPONENT(CompleteConterller)
public:
    template <class B>
    static void reflect(B&) {}
};

}  // namespace jl
