# The game in the browser. The build writes into ${CMAKE_BINARY_DIR}/out: the page (web/),
# jellylive.js + .wasm, jellylive.data (scenes, skeletons, the atlas pages' JSON: preloaded under /),
# the atlas images, the font and sounds/ (fetched by the page); web/make-site turns that into
# ${CMAKE_BINARY_DIR}/site, what a player's browser loads (names by hash, compressed twins, the
# offline worker). The tests' fixture scenes go to ${CMAKE_BINARY_DIR}/test-fixtures, never the site.
set(JL_WEB_OUT ${CMAKE_BINARY_DIR}/out)
set(JL_SITE ${CMAKE_BINARY_DIR}/site)
set(JL_WEB_STAGE ${CMAKE_BINARY_DIR}/web-assets)
set(JL_WEB_FIXTURES ${CMAKE_BINARY_DIR}/test-fixtures)

file(GLOB JL_WEB_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/web/browser/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/audio/*.cpp)
add_executable(jellylive ${JL_WEB_SRCS})
target_compile_options(jellylive PRIVATE ${JL_WARN})
target_link_libraries(jellylive PRIVATE jl_common jl_game jl_scene jl_headless jl_render)
jl_link_whole(jellylive)
set_target_properties(jellylive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${JL_WEB_OUT})

file(GLOB_RECURSE JL_WEB_ASSET_INPUTS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/assets/scenes/* ${CMAKE_SOURCE_DIR}/assets/i18n/* ${CMAKE_SOURCE_DIR}/assets/atlas/* ${CMAKE_SOURCE_DIR}/assets/skeletons/*
     ${CMAKE_SOURCE_DIR}/assets/fonts/* ${CMAKE_SOURCE_DIR}/assets/sounds/* ${CMAKE_SOURCE_DIR}/tests/fixtures/scenes/render/* ${CMAKE_SOURCE_DIR}/tests/fixtures/skeleton/character.json)
add_custom_command(OUTPUT ${JL_WEB_STAGE}.stamp
  COMMAND bash ${CMAKE_SOURCE_DIR}/web/stage-assets ${CMAKE_SOURCE_DIR} ${JL_WEB_STAGE} ${JL_WEB_OUT}/sounds ${JL_WEB_FIXTURES}
  COMMAND ${CMAKE_COMMAND} -E touch ${JL_WEB_STAGE}.stamp
  DEPENDS ${JL_WEB_ASSET_INPUTS} ${CMAKE_SOURCE_DIR}/web/stage-assets
  COMMENT "Staging the web build's assets")
add_custom_target(jl_web_assets DEPENDS ${JL_WEB_STAGE}.stamp)
add_dependencies(jellylive jl_web_assets)

file(GLOB JL_WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js
     ${CMAKE_SOURCE_DIR}/web/*.css ${CMAKE_SOURCE_DIR}/web/*.webmanifest)
file(GLOB JL_WEB_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/icons/*.png)
add_custom_command(OUTPUT ${JL_WEB_OUT}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JL_WEB_OUT}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${JL_WEB_PAGE} ${JL_WEB_OUT}/
  COMMAND ${CMAKE_COMMAND} -E copy ${JL_WEB_ICONS} ${JL_WEB_OUT}/icons/
  DEPENDS ${JL_WEB_PAGE} ${JL_WEB_ICONS}
  COMMENT "Copying the page")
add_custom_target(jl_web_page ALL DEPENDS ${JL_WEB_OUT}/index.html)
add_dependencies(jellylive jl_web_page)

target_link_options(jellylive PRIVATE
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1 -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216 -sMAXIMUM_MEMORY=268435456
  -sMODULARIZE=1 -sEXPORT_NAME=createJellyLive -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -sEXIT_RUNTIME=0
  "SHELL:--preload-file ${JL_WEB_STAGE}@/"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/platform/web/browser/durable_copy.js"
)
set_property(TARGET jellylive APPEND PROPERTY LINK_DEPENDS ${JL_WEB_STAGE}.stamp
             ${CMAKE_SOURCE_DIR}/src/platform/web/browser/durable_copy.js)

# The whole site, made anew from out/ at each build (hashed names, compressed twins, the worker last).
add_custom_target(jl_web_site ALL
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/web/make-site ${JL_WEB_OUT} ${JL_SITE}
  COMMENT "Making the site")
add_dependencies(jl_web_site jellylive)
