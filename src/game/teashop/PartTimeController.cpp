/*
 * Runs the shop as a loop of visits driven from onUpdate, with routines for the parts that take
 * time. One visit picks a customer, walks it in, draws an order and then lets taps count; the
 * third tap makes the next update judge the order, and the customer walks out before another visit
 * may begin. slotIndex, canClick and isCoroutineComplete carry this state between frames. onStart
 * switches the component off, so no visit begins until ActivatePartTimeController turns it on.
 */
#include "game/teashop/PartTimeController.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/random.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(PartTimeController)

int PartTimeController::currentCount = 0;

namespace {
const StaticReset staticsReset{[] { PartTimeController::currentCount = 0; }};
}  // namespace

void PartTimeController::ActivatePartTimeController() { setEnabled(true); }

void PartTimeController::ReplayShop() {
    Scene* scene = gameObject()->root()->scene();
    if (scene) engine().loadScene(scene->name);
}

std::shared_ptr<Customer> PartTimeController::GetRandomCustomer() {
    if (customers.empty()) {
        Log::warning("No customers available.");
        return nullptr;
    }
    return customers[static_cast<size_t>(Random::range(0, static_cast<int>(customers.size())))];
}

void PartTimeController::onStart() {
    // The count is static and outlives the component, so a scene loaded again by ReplayShop has to
    // zero it here.
    currentCount = 0;
    finishPanel->setActive(false);
    UpdateCurrentCountUI();

    setEnabled(false);

    uiRect = cupOfBobaTea.get();
    alphaGroup = cupOfBobaTea->getComponent<AlphaGroup>();
    customerController = getComponent<CustomerController>();
    initialPosition = uiRect->rect().worldPosition();

    if (imageSlots.size() == kOrderSize && buttons.size() == kOrderSize && sprites.size() == kOrderSize) {
        for (int i = 0; i < kOrderSize; ++i)
            buttons[static_cast<size_t>(i)]->onClick.addListener(this, [this, i] { OnButtonClick(i); });
    } else {
        Log::error("There should be exactly 3 image slots, 3 buttons, and 3 sprites.");
    }
}

void PartTimeController::UpdateCurrentCountUI() {
    // The 8 is written out in the text, so it must change together with kWinningCount.
    if (currentCountText) currentCountText->text = std::to_string(currentCount) + "/8";
}

void PartTimeController::onUpdate() {
    // The count rises further down, in CheckImageSlotEquality, so the praise for the fourth right
    // order comes one update later, after that call has hidden a leftover warning.
    if (currentCount == kPraiseCount && !isShowTip) {
        ShowTip("你太棒啦", praisePicture);
        isShowTip = true;
    }
    if (currentCount == kWinningCount) {
        // One showing is enough: scheduling one every frame would also bring a closed panel back.
        if (!finishScheduled) {
            finishScheduled = true;
            startRoutine(WateToCompelete());
        }
        return;
    }
    Log::info("当前次数------" + std::to_string(currentCount));
    if (slotIndex == kOrderSize) CheckImageSlotEquality();
    if (!isCoroutineComplete) {
        canClick = false;
        startRoutine(ExecuteAfterDelay(2));
        isCoroutineComplete = true;
    }
}

void PartTimeController::ShowExpression(int index) {
    // An empty customer list ends up here, since GetRandomCustomer then returns null.
    if (!currentCustomer) throw NullReference("currentCustomer is not set");
    Sprite face = currentCustomer->SetExpression(index);
    customerController->customerObjectImage->sprite = face;
    customerController->customerRequsetImage->sprite = face;
}

Routine PartTimeController::ExecuteAfterDelay(float delay) {
    currentCustomer = GetRandomCustomer();
    // Customer records are shared and keep their last face, so a returning one may still hold 0 or
    // 2 until this call.
    ShowExpression(1);
    co_await WaitSeconds(delay);
    RoutineHandle walkIn = startRoutine(customerController->MoveCustomerToTarget());
    co_await WaitRoutine(walkIn);
    // The order is drawn before taps are let in; otherwise a tap could be made against the
    // previous customer's order.
    AssignRandomImagesToRequestTea();
    canClick = true;
}

int PartTimeController::NextIngredient() const {
    if (!canClick || slotIndex < 0 || slotIndex >= static_cast<int>(requestTeaSlots.size())) return -1;
    const Image* wanted = requestTeaSlots[static_cast<size_t>(slotIndex)].get();
    if (!wanted) return -1;
    // With an order of ingredients 2, 0, 0 and one slot filled, slotIndex is 1, the wanted picture
    // is sprites[0] and the answer is 0.
    for (size_t i = 0; i < sprites.size() && i < buttons.size(); ++i)
        if (sprites[i] == wanted->sprite) return static_cast<int>(i);
    return -1;
}

void PartTimeController::AssignRandomImagesToRequestTea() {
    if (sprites.empty()) {
        Log::error("Sprites array is empty.");
        return;
    }
    for (int i = 0; i < kOrderSize; ++i) {
        // A scene with fewer order slots gets what fits rather than a fault halfway through.
        if (i >= static_cast<int>(requestTeaSlots.size())) {
            Log::error(format("requestTeaSlots has {0} slots; the order needs {1}", requestTeaSlots.size(), kOrderSize));
            return;
        }
        Image* slot = requestTeaSlots[static_cast<size_t>(i)].operator->();
        // Each slot is drawn on its own, so an order may hold the same ingredient twice or three
        // times.
        slot->sprite = sprites[static_cast<size_t>(Random::range(0, static_cast<int>(sprites.size())))];
        slot->gameObject()->setActive(true);
    }
}

void PartTimeController::OnButtonClick(int buttonIndex) {
    if (!canClick) {
        Log::info("请等待，点击无效！");
        return;
    }
    // Reached when a fourth tap comes after the third but before the next update has judged the
    // order.
    if (slotIndex > 2) {
        Log::info("All slots are filled.");
        return;
    }
    const Sprite& picture = at(sprites, buttonIndex, "sprites");
    Image* slot = at(imageSlots, slotIndex, "imageSlots").operator->();
    slot->gameObject()->setActive(true);
    slot->sprite = picture;
    ++slotIndex;
}

bool PartTimeController::AreImageSlotsEqual() {
    if (imageSlots.size() != requestTeaSlots.size()) {
        Log::warning("Image slots arrays do not have the same length.");
        return false;
    }
    // Position counts: an order of 0, 1, 2 answered with 0, 2, 1 fails at i = 1.
    for (size_t i = 0; i < imageSlots.size(); ++i)
        if (!(imageSlots[i]->sprite == requestTeaSlots[i]->sprite)) return false;
    return true;
}

void PartTimeController::CheckImageSlotEquality() {
    if (AreImageSlotsEqual()) {
        Log::info("The image slots are the same and in the same order.-------匹配");
        lastOrderWrong = false;
        ++currentCount;
        UpdateCurrentCountUI();
        yes->setActive(true);
        ShowExpression(0);
        PlaySoulOutAnimation();
        // Cleared at once, while the pictures stay visible: left at 3, the next update would judge
        // and count the same order again.
        slotIndex = 0;
        startRoutine(WaitClearImageSlots());
        if (rightSound) playClip(rightSound.name);
        // A right order takes the last wrong one's picture away.
        if (warningShown_ && tipGame) tipGame->setActive(false);
        warningShown_ = false;
        if (currentCount == kWinningCount && celebration) celebration->PlayFrom(yes.get(), 0, false);
    } else {
        Log::info("The image slots are different or in a different order.---------不匹配");
        lastOrderWrong = true;
        no->setActive(true);
        ShowExpression(2);
        slotIndex = 0;
        startRoutine(WaitClearImageSlots());
        if (wrongSound) playClip(wrongSound.name);
        // A picture and a sound: a child who cannot read needs no scolding text.
        ShowTip("", warningPicture);
        warningShown_ = true;
    }
    canClick = false;
}

void PartTimeController::PlaySoulOutAnimation() {
    Ref<Object> cup = cupOfBobaTea;
    tween::fade(alphaGroup.operator->(), 0.f, duration)
        .setEase(tween::Ease::InSine)
        .onStart([cup] {
            if (cup) cup->setActive(true);
        })
        .onComplete([] { Log::info("Soul Out Effect Complete"); })
        .onKill([cup] {
            if (cup) cup->setActive(false);
        });
    Object* rect = uiRect.operator->();
    // The cup must be done floating before RestoreSoulIn puts it back; the default 1 second fits
    // within the 2 seconds MoveCustomerOffScreen waits before walking.
    tween::moveY(rect, rect->rect().worldPosition().y + moveDistance, duration).setEase(tween::Ease::InSine);
}

Routine PartTimeController::WaitClearImageSlots() {
    RoutineHandle walkOut = startRoutine(customerController->MoveCustomerOffScreen());
    co_await WaitRoutine(walkOut);
    // This lets the next update start another visit; the slots and the cup are restored in the
    // same stretch, with no wait between, so that visit finds them ready.
    isCoroutineComplete = false;
    ClearImageSlots();
    RestoreSoulIn();
}

void PartTimeController::ClearImageSlots() {
    yes->setActive(false);
    no->setActive(false);
    for (auto& slot : imageSlots) {
        slot->sprite = Sprite();
        slot->gameObject()->setActive(false);
    }
    slotIndex = 0;
}

// Undoes what PlaySoulOutAnimation leaves behind: alpha 0, a raised position and a hidden cup. It
// runs after wrong orders too, when the cup has not moved.
void PartTimeController::RestoreSoulIn() {
    alphaGroup->alpha = 1;
    uiRect->rect().setWorldPosition(initialPosition);
    cupOfBobaTea->setActive(true);
}

void PartTimeController::ShowTip(const char* text, const Sprite& picture) {
    tipGame->setActive(true);
    tipText->text = text;
    if (Image* pic = tipPicture.get(); pic && picture) pic->sprite = picture;
}

Routine PartTimeController::WateToCompelete() {
    co_await WaitSeconds(2.f);
    finishPanel->setActive(true);
    if (celebration) celebration->Burst();
}

}  // namespace jl
