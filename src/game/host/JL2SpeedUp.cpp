#include "game/host/JL2SpeedUp.h"

#include "game/economy/Ledger.h"
#include "engine/ui.h"
#include "game/host/ADSS.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(JL2SpeedUp)

void JL2SpeedUp::onStart() {
    Ref<Button> button = getComponent<Button>();
    button.setFieldName("Button");
    button->onClick.addListener(this, [this] { OnClick(); });
}

void JL2SpeedUp::OnClick() {
    // The reward belongs to the bridge, not to this button: it still pays after a scene change.
    ADSS::Ins()->ShowRewardVideoAd([] { ledger().pay(Purse::Coins, "speed-up advert", ledger().prices().speedUp); });
}

}  // namespace jl
