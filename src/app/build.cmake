add_executable(vellora ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(vellora PRIVATE vellora_core)
