// One name for the coroutine support of both toolchains we build with:
// g++ 12 (libstdc++) ships <coroutine>; Emscripten's clang 14 with libc++ 14 only <experimental/coroutine>.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
namespace jl::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace jl::co
#else
#include <experimental/coroutine>
namespace jl::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace jl::co
#endif
