// The test programs see a Chinese system whatever the machine's locale (children they start
// included), so the texts the tests expect stay the game's own; a test of another language sets it.
#include <cstdlib>

namespace {
[[maybe_unused]] const int pinned = setenv("LANGUAGE", "zh_CN", 1);
}  // namespace
