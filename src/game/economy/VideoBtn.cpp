#include "game/economy/VideoBtn.h"

#include "game/economy/Ledger.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/flow/UIManager.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(VideoBtn)

namespace {
// The item picture: the parent's first child when it is active, else its second.
std::string itemSpriteName(Object* button) {
    Object* parent = button->parent();
    if (!parent) throw NullReference("VideoBtn: the lock button has no parent holding the item picture");
    Object* first = parent->child(0);
    Object* picture = first && first->activeSelf() ? first : parent->child(1);
    Image* image = picture ? picture->getComponent<Image>() : nullptr;
    if (!image) throw NullReference("VideoBtn: no item picture among the lock button's siblings");
    return image->sprite.name;
}
}  // namespace

void VideoBtn::InitCanvas() {
    if (!keyTaken_) {
        key_ = itemSpriteName(gameObject());
        keyTaken_ = true;
    }
    if (engine().store().getInt(key_, 0) == 1) {
        gameObject()->setActive(false);
        return;
    }
    Button* button = getComponent<Button>();
    if (!button) throw NullReference("VideoBtn: the lock button has no button");
    button->onClick.addListener(this, [this] { OnPress(); });
}

void VideoBtn::OnPress() {
    // Another lock button for the same item may have unlocked it since this one was built: then the
    // press only hides this one.
    if (engine().store().getInt(key_, 0) != 1 && !UnLock()) return;
    InitCanvas();
}

bool VideoBtn::UnLock() {
    int price = ledger().prices().unlock;
    if (ledger().balance(Purse::Coins) < price) {
        UIManager::Instance()->ShowNotEnoughMoneyPopup();
        return false;
    }
    // The payment and the unlock commit together.
    return ledger().paid(Purse::Coins, "unlock " + key_, -price, SettingsStore::Batch().setInt(key_, 1), gameObject());
}

}  // namespace jl
