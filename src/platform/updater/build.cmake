# The update service, a library of its own so that it builds and is tested without a window.
# Test builds let the environment point it at a local server and a test key; a release
# build (-DVELLORA_RELEASE=ON) does not.
option(VELLORA_RELEASE "Release build: the updater ignores test endpoint and key overrides" OFF)
pkg_check_modules(UPDATER_DEPS REQUIRED IMPORTED_TARGET libcurl libarchive libsodium)
file(GLOB VELLORA_UPDATER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/updater/*.cpp)
add_library(vellora_updater STATIC ${VELLORA_UPDATER_SOURCES})
vellora_include_root(vellora_updater platform)
vellora_uses_base(vellora_updater)
target_link_libraries(vellora_updater PUBLIC PkgConfig::UPDATER_DEPS)
if(NOT VELLORA_RELEASE)
  target_compile_definitions(vellora_updater PRIVATE VELLORA_UPDATER_TEST_OVERRIDES)
endif()
