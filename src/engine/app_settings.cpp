/*
 * Holds one settings object, built on the first call and shared by reference.
 */
#include "engine/app_settings.h"

namespace jl {

AppSettings& appSettings() {
    static AppSettings settings;
    return settings;
}

}  // namespace jl
