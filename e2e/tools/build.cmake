# Helper programs for the end-to-end tests, written to build/e2e/.
# A window that offers files as a drag.
add_executable(vellora_e2e_drag_source ${CMAKE_CURRENT_LIST_DIR}/drag_source.cpp)
target_link_libraries(vellora_e2e_drag_source PRIVATE PkgConfig::WEBVIEW_DEPS)
# One that sends a window the window manager's close request.
pkg_check_modules(X11_DEPS REQUIRED IMPORTED_TARGET x11)
add_executable(vellora_e2e_close_request ${CMAKE_CURRENT_LIST_DIR}/close_request.cpp)
target_link_libraries(vellora_e2e_close_request PRIVATE PkgConfig::X11_DEPS)
set_target_properties(vellora_e2e_drag_source vellora_e2e_close_request
  PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)
