# The platform layer: our webview application framework over GTK 3 and WebKitGTK 4.1.
# src/platform/updater/ is a library of its own (vellora_updater), not globbed here.
pkg_check_modules(WEBVIEW_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0 epoxy)
file(GLOB VELLORA_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
add_library(vellora_platform STATIC ${VELLORA_PLATFORM_SOURCES})
target_link_libraries(vellora_platform PUBLIC vellora_core PkgConfig::WEBVIEW_DEPS)

# The update service, when its library is part of the build, goes into the program; it is
# registered once the library offers its service (src/platform/updater/service.h).
if(TARGET vellora_updater)
  target_link_libraries(vellora_platform PUBLIC vellora_updater)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/platform/updater/service.h)
    target_compile_definitions(vellora_platform PUBLIC VELLORA_HAS_UPDATER=1)
  endif()
endif()
