// The one way the game calls the host app: by a method name from the fixed list below, with no or
// three text arguments. Any other name or argument count is refused before it reaches the bridge, and
// every failure of a call is swallowed without a message: the game goes on as if it had been made.
#pragma once

#include <string>
#include <vector>

namespace jl {

struct HostMethod {
    const char* name;
    int argCount;  // 0, or 3 for the settings calls (object name, callback method, test value)
};

// Every method the host activity offers the game.
const std::vector<HostMethod>& hostMethods();
// Whether `method` with `argCount` texts is one of them.
bool isHostMethod(const std::string& method, size_t argCount);

// Sends the call through engine().host() when it is allowed; never throws, never logs.
void callHost(const std::string& method, const std::vector<std::string>& args = {});

// Whether a host app serves adverts and its own screens (false with no engine).
bool hostApp();
// The methods that show an advert.
bool isAdvertMethod(const std::string& method);

}  // namespace jl
