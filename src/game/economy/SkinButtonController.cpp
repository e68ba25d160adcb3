/*
 * Builds the shop's buttons from the characters' skeleton data and carries a skin through preview,
 * purchase and saving. Start-up collects the skin names first, since the buttons are made from
 * that list. A press changes what is shown and remembers the choice; paying and storing it are
 * left to the save button, and a successful save refreshes the locks. A skin's name is also its
 * ownership key in the store and its button's object name, so the three must stay the same.
 */
#include "game/economy/SkinButtonController.h"

#include <algorithm>

#include "game/economy/Ledger.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/flow/UIManager.h"
#include "game/panels/SaveFailedNotice.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(SkinButtonController)

namespace {

bool owned(const std::string& skin) { return engine().store().getInt(skin, 0) == 1; }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

Object* directChild(Object* parent, const std::string& name) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->name() == name && !parent->child(i)->isDestroyed()) return parent->child(i);
    return nullptr;
}

// The lock picture is the direct child named "Image"; a button without one gives null, and the
// callers then leave it alone.
Image* lockOverlay(Object* button) {
    Object* o = directChild(button, "Image");
    return o ? o->getComponent<Image>() : nullptr;
}

}  // namespace

const SkeletonData* SkinButtonController::dataOf(const Ref<SkeletonView>& view) const {
    return view && view->skeletonDataAsset ? view->skeletonDataAsset.get() : nullptr;
}

void SkinButtonController::onStart() {
    GenerateSkinNames();
    CreateSkinButtons();
    // Taking the current skin now lets a cancel before the first press put back what was worn when
    // the shop opened.
    if (characterSkinController) {
        previousSkinName = characterSkinController->GetCurrentSkinName();
        hasPreviousSkinName_ = true;
    }
    saveButton->onClick.addListener(this, [this] { SaveSkin(); });
    cancelButton->onClick.addListener(this, [this] { CancelSkinChange(); });
    hideSaveButton();
}

void SkinButtonController::hideSaveButton() { saveButton->gameObject()->setActive(false); }

void SkinButtonController::GenerateSkinNames() {
    skinNames.clear();
    if (characterSkinController) {
        for (const SkeletonData* data :
             {dataOf(characterSkinController->skeletonView), dataOf(characterSkinController->skeletonViewPlayer2)}) {
            if (!data) continue;
            for (const Skin& s : data->skins()) {
                if (s.name() == "default") continue;
                // A name found in both characters is listed once, at the first character's place,
                // and CreateSkinButtons then gives it that character's template.
                if (std::find(skinNames.begin(), skinNames.end(), s.name()) != skinNames.end()) continue;
                skinNames.push_back(s.name());
            }
        }
    }
    Log::info(format("加载到 {0} 个皮肤: {1}", skinNames.size(), joined(skinNames)));
}

void SkinButtonController::CreateSkinButtons() {
    const SkeletonData* first = characterSkinController ? dataOf(characterSkinController->skeletonView) : nullptr;
    const SkeletonData* second = characterSkinController ? dataOf(characterSkinController->skeletonViewPlayer2) : nullptr;
    auto& store = engine().store();
    // The first character's first skin is free, every time the shop opens.
    if (first) {
        // This runs before the buttons are made, so the free skin already counts as owned when its
        // lock overlay is set.
        for (const auto& name : skinNames) {
            if (!first->findSkin(name)) continue;
            if (store.getInt(name, 0) == 0) {
                store.setInt(name, 1);
                store.save();
            }
            break;
        }
    }
    for (const auto& name : skinNames) {
        Ref<Object> tmpl;
        if (first && first->findSkin(name)) tmpl = buttonTemplatePlayer1;
        else if (second && second->findSkin(name)) tmpl = buttonTemplatePlayer2;
        else {
            Log::warning(format("皮肤 {0} 不属于任何角色的骨骼数据，跳过其按钮", name));
            continue;
        }
        Object* copy = engine().instantiate(*tmpl, buttonContainer.operator->());
        // UpdateButtonStates looks up ownership by this name, so a copy under another name would
        // show the wrong lock.
        copy->setName(name);
        Button* button = copy->getComponent<Button>();
        if (Image* overlay = lockOverlay(copy)) overlay->gameObject()->setActive(!owned(name));
        if (SkeletonView* preview = copy->getComponentInChildren<SkeletonView>(true)) {
            preview->initializeIfNeeded();
            if (Skeleton* s = preview->skeleton()) {
                s->setSkin(name);
                s->setSlotsToSetupPose();
                preview->refresh();
            }
        }
        if (!button) {
            Log::warning(format("皮肤按钮 {0} 没有按钮组件", name));
            continue;
        }
        // Locked skins can be pressed too, since a press is only a preview and the price is asked
        // in SaveSkin. The handler keeps its own copy of the name, so it does not depend on the
        // list staying unchanged.
        button->interactable = true;
        button->onClick.addListener(this, [this, name] { OnSkinButtonClicked(name); });
    }
}

void SkinButtonController::OnSkinButtonClicked(const std::string& skinName) {
    if (!characterSkinController) return;
    // Read before the new skin goes on, and again at each press: wearing A, then pressing B and C,
    // a cancel goes back to B.
    previousSkinName = characterSkinController->GetCurrentSkinName();
    hasPreviousSkinName_ = true;
    bool usePlayer2 = characterSkinController->SetSkinAutoSelect(skinName);
    characterSkinController->ToggleActiveSkeleton(usePlayer2);
    Log::info("当前选中皮肤: " + skinName + "，显示角色: " + (usePlayer2 ? "Player2" : "Player1"));
    saveButton->gameObject()->setActive(true);
    selectedSkinName = skinName;
    isSkinSaved = false;
}

void SkinButtonController::SaveSkin() {
    if (selectedSkinName.empty()) return;
    const std::string skin = selectedSkinName;
    int p = characterSkinController->GetActivePlayerIndex();
    const char* key = p == 2 ? CharacterSkinController::kSaveKey2 : CharacterSkinController::kSaveKey1;
    const char* other = p == 2 ? CharacterSkinController::kSaveKey1 : CharacterSkinController::kSaveKey2;
    // The choice is written together so a kill never leaves both characters' keys, or neither.
    SettingsStore::Batch choice = SettingsStore::Batch().setString(key, skin).deleteKey(other);
    if (!owned(skin)) {
        // Tested ahead of the payment because paid gives false both for too few coins and for a
        // failed save, and the two need different messages. With a price of 500, a balance of 499
        // opens the popup, while 500 goes through and leaves 0.
        if (ledger().balance(Purse::Coins) < skinPrice) {
            Log::warning("金币不足，无法购买皮肤");
            UIManager::Instance()->ShowNotEnoughMoneyPopup();
            return;
        }
        // The price, the owned mark and the choice land in one commit: a skin paid for is worn.
        SettingsStore::Batch purchase = SettingsStore::Batch().setInt(skin, 1);
        for (const auto& op : choice.ops()) {
            // Whatever is not a SetString is copied as a delete, which fits the two kinds of
            // operation that choice holds; a third kind added to choice would need its own branch.
            if (op.kind == SettingsStore::Batch::Op::SetString) purchase.setString(op.key, op.s);
            else purchase.deleteKey(op.key);
        }
        if (!ledger().paid(Purse::Coins, "skin " + skin, -skinPrice, purchase, gameObject())) {
            Log::error("购买皮肤 " + skin + " 未能保存，未扣金币");
            return;
        }
    } else {
        auto& store = engine().store();
        if (!store.commit(choice)) {
            // An owned skin is saved without the ledger, which shows this notice itself when a
            // payment cannot be stored, so it has to be shown here.
            SaveFailedNotice::Show(gameObject());
            return;  // the store has logged why; the preview stays, and the save button with it
        }
        store.save();
    }
    characterSkinController->SetSkin(skin, true);
    isSkinSaved = true;
    hideSaveButton();
    UpdateButtonStates();
    Log::info("皮肤 " + skin + " 已保存给玩家 " + (p == 2 ? "Player2" : "Player1") + "，清除另一个角色的皮肤记录");
}

void SkinButtonController::CancelSkinChange() {
    if (!characterSkinController) return;
    // The flag stays true from a successful save until the next press, so a cancel in between does
    // not undo a saved skin.
    if (isSkinSaved) {
        Log::info("皮肤已保存，保留当前皮肤");
    } else if (hasPreviousSkinName_) {
        characterSkinController->SetSkin(previousSkinName, false);
        Log::info("取消更改，恢复皮肤: " + previousSkinName);
    } else {
        Log::info("皮肤已保存，保留当前皮肤");
    }
    hideSaveButton();
}

void SkinButtonController::UpdateButtonStates() {
    Object* container = buttonContainer.operator->();
    for (int i = 0; i < container->childCount(); ++i) {
        Object* child = container->child(i);
        if (Image* overlay = lockOverlay(child)) overlay->gameObject()->setActive(!owned(child->name()));
        if (Button* button = child->getComponent<Button>()) button->interactable = true;
    }
}

}  // namespace jl
