// Start-up settings that the command line or the front-end gives and that components read later.
#pragma once

#include <string>

namespace jl {

struct AppSettings {
    std::string ipEndpoint;  // --ip-endpoint: the address-lookup service URL; empty: the built-in one
    std::string caFile;      // --ca-file: CA bundle for HTTPS; empty: the system's
    bool systemReducesMotion = false;  // = false // --reduce-motion: the system asks for less motion (the
                                       // browser's prefers-reduced-motion); a stored "ReduceMotion" overrides it
};

// The process's settings (one set, main thread).
AppSettings& appSettings();

}  // namespace jl
