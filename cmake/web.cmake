# The WebAssembly build (emcmake cmake ...): the core, the headless program for node and
# the page. Emscripten's package lookup sees only its own sysroot, and the host's system
# include folder would bring the host's C headers with it, so nlohmann-json's headers
# come in through a folder that holds nothing else.
find_path(ZT_JSON_ROOT nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZT_JSON_DIR ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${ZT_JSON_DIR})
file(CREATE_LINK ${ZT_JSON_ROOT}/nlohmann ${ZT_JSON_DIR}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZT_JSON_DIR})
# No threads in the page: the clients and the settings store run single-threaded there.
add_library(Threads::Threads INTERFACE IMPORTED)

set(ZIGTAIL_FRONTEND OFF CACHE BOOL "" FORCE)
set(ZIGTAIL_TESTS OFF CACHE BOOL "" FORCE)
# The toolchain's library has coroutines as a Technical Specification only.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_compile_definitions(ZIGTAIL_SINGLE_THREADED=1)
