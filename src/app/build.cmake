# The program: start-up, setup step, configuration and the embedded page store.

# 1. The page: built by its own tool chain into the build folder whenever ui/ changes.
set(PAGE_DIST ${CMAKE_BINARY_DIR}/page-dist)
set(PAGE_STAMP ${CMAKE_BINARY_DIR}/page-dist.stamp)
file(GLOB_RECURSE PAGE_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/ui/src/* ${CMAKE_SOURCE_DIR}/ui/public/*)
list(APPEND PAGE_INPUTS ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/package.json
  ${CMAKE_SOURCE_DIR}/ui/package-lock.json ${CMAKE_SOURCE_DIR}/ui/vite.config.ts
  ${CMAKE_SOURCE_DIR}/ui/tsconfig.json)
add_custom_command(OUTPUT ${PAGE_STAMP}
  COMMAND npm run --silent build -- --outDir ${PAGE_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${PAGE_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
  DEPENDS ${PAGE_INPUTS}
  COMMENT "Building the page (ui/)")

# 2. The store: each file Brotli-compressed, the blob included into the program.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
add_executable(vellora_store_gen ${CMAKE_SOURCE_DIR}/src/app/tools/store_gen.cpp)
target_link_libraries(vellora_store_gen PRIVATE PkgConfig::BROTLI)
set(STORE_CPP ${CMAKE_BINARY_DIR}/generated/page_store_data.cpp)
set(STORE_BLOB ${CMAKE_BINARY_DIR}/generated/page_store.bin)
add_custom_command(OUTPUT ${STORE_CPP} ${STORE_BLOB}
  COMMAND vellora_store_gen ${PAGE_DIST} ${STORE_BLOB} ${STORE_CPP}
  DEPENDS ${PAGE_STAMP} vellora_store_gen
  COMMENT "Compressing the page store")
set_source_files_properties(${STORE_CPP} PROPERTIES OBJECT_DEPENDS ${STORE_BLOB})

# 3. The configuration data from config/, compiled in.
set(CONFIG_INPUTS ${CMAKE_SOURCE_DIR}/config/permissions.json ${CMAKE_SOURCE_DIR}/config/updater.json
  ${CMAKE_SOURCE_DIR}/config/icons/icon-32x32.rgba)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CONFIG_INPUTS})
file(READ ${CMAKE_SOURCE_DIR}/config/permissions.json PERMISSIONS_JSON)
file(READ ${CMAKE_SOURCE_DIR}/config/updater.json UPDATER_JSON)
file(READ ${CMAKE_SOURCE_DIR}/config/icons/icon-32x32.rgba ICON_HEX HEX)
string(LENGTH "${ICON_HEX}" ICON_HEX_LEN)
math(EXPR ICON_SIZE "${ICON_HEX_LEN} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ICON_BYTES "${ICON_HEX}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/app_config_data.cpp @ONLY CONTENT [=[
// Generated from config/ by the build. Do not edit.
#include "app/config.h"

namespace vellora::app {
const char kPermissionsJson[] = R"VELLORA_JSON(@PERMISSIONS_JSON@)VELLORA_JSON";
const char kUpdaterJson[] = R"VELLORA_JSON(@UPDATER_JSON@)VELLORA_JSON";
const unsigned char kWindowIconRgba[] = {@ICON_BYTES@};
const size_t kWindowIconRgbaSize = @ICON_SIZE@;
}  // namespace vellora::app
]=])

file(GLOB VELLORA_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
list(REMOVE_ITEM VELLORA_APP_SOURCES ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
add_library(vellora_app STATIC ${VELLORA_APP_SOURCES} ${STORE_CPP}
  ${CMAKE_BINARY_DIR}/generated/app_config_data.cpp)
vellora_include_root(vellora_app app)
target_link_libraries(vellora_app PUBLIC vellora_core vellora_platform PRIVATE PkgConfig::BROTLI)
target_compile_definitions(vellora_app PUBLIC VELLORA_PAGE_DIST="${PAGE_DIST}")

add_executable(vellora ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(vellora PRIVATE vellora_app)
