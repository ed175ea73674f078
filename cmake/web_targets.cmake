# The headless program under node: the host's files as they are (NODERAWFS), so the
# same command lines and paths work as with the native program.
target_link_options(zigtail PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576)

# The page: the program with the WebGL front end, its assets packed beside it.
set(ZT_WEB_STAGE ${CMAKE_BINARY_DIR}/stage)
file(GLOB_RECURSE ZT_WEB_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
find_program(ZT_DEBIAN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(ZT_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_custom_command(OUTPUT ${ZT_WEB_STAGE}/stage.stamp
  COMMAND ${ZT_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web_stage.py ${CMAKE_SOURCE_DIR}/assets ${ZT_FONT_SOURCE} ${ZT_WEB_STAGE}
  DEPENDS ${ZT_WEB_ASSETS} ${CMAKE_SOURCE_DIR}/tools/web_stage.py
  COMMENT "Staging the page's assets" VERBATIM)
add_custom_target(zigtail_web_stage DEPENDS ${ZT_WEB_STAGE}/stage.stamp)

file(GLOB ZT_WEB_SOURCES CONFIGURE_DEPENDS src/frontend/web/*.cpp)
# The browser's fetch for the online client: the page's alone.
add_executable(zigtail_web src/app/web_main.cpp src/clients/http/fetch_transport.cpp ${ZT_WEB_SOURCES})
target_compile_options(zigtail_web PRIVATE ${ZT_WARNINGS})
target_link_libraries(zigtail_web PRIVATE zigtail_core)
add_dependencies(zigtail_web zigtail_web_stage)
set(ZT_WEB_JS ${CMAKE_SOURCE_DIR}/src/frontend/web/glue.js)
set(ZT_WEB_PRE ${CMAKE_SOURCE_DIR}/src/frontend/web/pre.js)
set_target_properties(zigtail_web PROPERTIES OUTPUT_NAME zigtail-web
  LINK_DEPENDS "${ZT_WEB_JS};${ZT_WEB_PRE};${ZT_WEB_STAGE}/stage.stamp")
target_link_options(zigtail_web PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sMAX_WEBGL_VERSION=1 -sFORCE_FILESYSTEM=1 -sFETCH=1 -lidbfs.js -lGL
  "SHELL:--js-library ${ZT_WEB_JS}" "SHELL:--pre-js ${ZT_WEB_PRE}"
  "SHELL:--preload-file ${ZT_WEB_STAGE}/assets@/assets" "SHELL:--preload-file ${ZT_WEB_STAGE}/fonts@/fonts"
  "-sEXPORTED_RUNTIME_METHODS=[UTF8ToString,ccall]" "-sEXPORTED_FUNCTIONS=[_main,_zigtail_report,_zigtail_button_point,_zigtail_frame_ms,_zigtail_first_frame_at,_zigtail_online]")

# The page's own files beside the module.
foreach(f index.html page.js manifest.webmanifest)
  configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/data/zigtail.png ${CMAKE_BINARY_DIR}/icon.png COPYONLY)
# Browsers ask for /favicon.ico on any page of the site; a PNG in it is understood.
configure_file(${CMAKE_SOURCE_DIR}/data/zigtail.png ${CMAKE_BINARY_DIR}/favicon.ico COPYONLY)
string(TIMESTAMP ZT_WEB_VERSION "%Y%m%d%H%M%S" UTC)
file(READ ${CMAKE_SOURCE_DIR}/web/sw.js ZT_SW)
string(REPLACE "@VERSION@" "${ZT_WEB_VERSION}" ZT_SW "${ZT_SW}")
file(WRITE ${CMAKE_BINARY_DIR}/sw.js "${ZT_SW}")
