# The platform layer: our webview application framework over GTK 3 and WebKitGTK 4.1.
# It stands apart from the core and uses base alone; src/platform/updater/ is a library of its
# own (vellora_updater), not globbed here.
pkg_check_modules(WEBVIEW_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0 epoxy)
file(GLOB VELLORA_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
add_library(vellora_platform STATIC ${VELLORA_PLATFORM_SOURCES})
vellora_include_root(vellora_platform platform)
vellora_uses_base(vellora_platform)
target_link_libraries(vellora_platform PUBLIC PkgConfig::WEBVIEW_DEPS vellora_updater)
