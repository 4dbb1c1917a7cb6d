# The updater tests talk to a real HTTPS server on 127.0.0.1 (libsoup) with a
# certificate and minisign keys made by the test run itself.
pkg_check_modules(UPDATER_TEST_DEPS REQUIRED IMPORTED_TARGET libsoup-3.0)
target_sources(${target} PRIVATE ${dir}/https_server.cpp ${dir}/test_support.cpp)
target_link_libraries(${target} PRIVATE vellora_updater PkgConfig::UPDATER_TEST_DEPS)
