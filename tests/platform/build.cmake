target_link_libraries(${target} PRIVATE vellora_platform)
