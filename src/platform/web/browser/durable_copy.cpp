/*
 * Carries the store's durable copy between C++ and the page's script as one text. A write encodes
 * the whole world and hands it over; a read gets a text whose first letter says which case it is,
 * and decodes what follows. Without Module.jlDurable a read finds nothing, a write does nothing
 * and busy is false.
 */
#include "platform/web/browser/durable_copy.h"

#include <emscripten.h>

#include <cstdlib>

namespace jl {

// "N": nothing kept (or no IndexedDB), "R<record>", "E<why>"; a malloc'd copy.
EM_JS(char*, jl_durable_read, (), { return allocateUTF8(Module.jlDurable ? Module.jlDurable.read() : "N"); });
EM_JS(void, jl_durable_write, (const char* text), {
    if (Module.jlDurable) Module.jlDurable.write(UTF8ToString(text));
});
EM_JS(int, jl_durable_busy, (), { return Module.jlDurable && Module.jlDurable.busy() ? 1 : 0; });

std::optional<DurableCopy::World> BrowserDurableCopy::read(std::string* error) {
    char* p = jl_durable_read();
    std::string text = p ? p : "N";
    std::free(p);
    if (text[0] == 'E') {
        *error = text.substr(1);
        return std::nullopt;
    }
    // Having no record is not an error: *error stays untouched here, while a failed read and a
    // record that does not decode both set it.
    if (text[0] != 'R') return std::nullopt;
    auto w = decode(text.substr(1));
    if (!w) *error = "the record is not a whole store";
    return w;
}

void BrowserDurableCopy::write(const World& world) { jl_durable_write(encode(world).c_str()); }

bool BrowserDurableCopy::busy() { return jl_durable_busy() != 0; }

}  // namespace jl
