# The web build's stand-ins for the system libraries the layers link: Emscripten's sysroot has none
# of them, so the header-only ones (nlohmann-json, stb) are seen through a folder of links to
# Debian's headers, never the whole of /usr/include, whose C library headers would shadow the sysroot's.
set(JL_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${JL_WEB_INCLUDE})
foreach(dir nlohmann stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: scripts/deps.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${JL_WEB_INCLUDE}/${dir} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${JL_WEB_INCLUDE})
add_library(Threads::Threads INTERFACE IMPORTED)

# C++ exceptions carry the game's fault containment (a null reference ends one handler, not the game).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The download is the web build's budget: optimise for size, across the whole program at the link.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -flto -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-Oz -flto -DNDEBUG")
add_link_options($<$<CONFIG:Release>:-flto>)
