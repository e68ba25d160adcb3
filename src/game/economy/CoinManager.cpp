#include "game/economy/CoinManager.h"

#include <climits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

void CoinChangedEvent::invoke(int value) {
    // Copy: a subscriber may subscribe or unsubscribe while being called.
    auto list = entries_;
    for (auto& e : list) {
        if (e.ownerToken.expired()) continue;
        // A faulty subscriber must not keep the others from hearing, nor the balance from being saved.
        Engine::guarded("OnCoinChanged", nullptr, [&] { e.call(value); });
    }
}

Ref<CoinManager> CoinManager::Instance() { return registeredInstance<CoinManager>(); }

void CoinManager::onCreated() {
    if (claimInstance(*this)) Engine::current().keepAcrossLoads(gameObject());
    LoadCoins();
}

void CoinManager::onDestroyed() { releaseInstance(*this); }

// Balances stop at the ends of the 32-bit range instead of wrapping round to the other end.
void CoinManager::setBalance(long long balance) {
    if (balance > INT_MAX) {
        Log::warning(format("金币已达上限 {0}，超出部分未加入", INT_MAX));
        balance = INT_MAX;
    } else if (balance < INT_MIN) {
        Log::warning(format("金币已达下限 {0}", INT_MIN));
        balance = INT_MIN;
    }
    currentCoins = static_cast<int>(balance);
}

void CoinManager::AddCoins(int amount) {
    setBalance(static_cast<long long>(currentCoins) + amount);
    OnCoinChanged.invoke(currentCoins);
    SaveCoins();
}

void CoinManager::SpendCoins(int amount) {
    if (currentCoins < amount) {
        Log::info("金币不足");
        return;
    }
    setBalance(static_cast<long long>(currentCoins) - amount);
    OnCoinChanged.invoke(currentCoins);
    SaveCoins();
}

bool CoinManager::SpendCoinsWith(int amount, SettingsStore::Batch extra) {
    if (currentCoins < amount) {
        Log::info("金币不足");
        return false;
    }
    return commitChange(-static_cast<long long>(amount), extra);
}

bool CoinManager::AddCoinsWith(int amount, SettingsStore::Batch extra) { return commitChange(amount, extra); }

bool CoinManager::commitChange(long long delta, const SettingsStore::Batch& extra) {
    int before = currentCoins;
    setBalance(static_cast<long long>(currentCoins) + delta);
    SettingsStore::Batch batch;
    batch.setInt(CoinKey, currentCoins);
    for (const auto& op : extra.ops()) {
        if (op.kind == SettingsStore::Batch::Op::SetInt) batch.setInt(op.key, op.i);
        else if (op.kind == SettingsStore::Batch::Op::SetString) batch.setString(op.key, op.s);
        else batch.deleteKey(op.key);
    }
    // Subscribers hear of the change only once it is stored together with what it paid for.
    if (!Engine::current().store().commit(batch)) {
        currentCoins = before;
        return false;
    }
    OnCoinChanged.invoke(currentCoins);
    Engine::current().store().save();
    return true;
}

void CoinManager::ClearCoins() {
    Engine::current().store().deleteKey(CoinKey);
    currentCoins = 1000;
    OnCoinChanged.invoke(currentCoins);
}

void CoinManager::SaveCoins() {
    auto& store = Engine::current().store();
    store.setInt(CoinKey, currentCoins);
    store.save();
}

void CoinManager::LoadCoins() {
    currentCoins = Engine::current().store().getInt(CoinKey, 1000);
    OnCoinChanged.invoke(currentCoins);
}

JL_REGISTER(CoinManager)

}  // namespace jl
