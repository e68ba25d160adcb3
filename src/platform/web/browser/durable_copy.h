// The settings store's durable copy in the browser: one IndexedDB record (durable_copy.js, part of
// the game's script) holding the whole store, written with strict durability after every save.
#pragma once

#include "platform/web/local_storage_store.h"

namespace jl {

class BrowserDurableCopy : public DurableCopy {
public:
    std::optional<World> read(std::string* error) override;  // what the script read before the start
    void write(const World& world) override;
    // Saves on their way to the disk: the page draws no new frame meanwhile, so what the child
    // sees is always what a crash keeps.
    static bool busy();
};

}  // namespace jl
