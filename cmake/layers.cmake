# The core's modules and the layers between them:
#   base  <-  markdown, workspace, git  <-  commands        platform apart, on base alone
# Each module is a library of its own that sees the headers of what it links and nothing else:
# its include root in the build folder holds a single link, to its own source folder, so
# `#include "git/git.h"` in a module that does not link vellora_git is "No such file".

set(VELLORA_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# Gives target the include root that exposes src/<folder> to it and to whoever links it.
function(vellora_include_root target folder)
  set(root ${VELLORA_LAYER_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# A core module: the sources of src/<name>/ as the object library vellora_<name>, linking the
# given modules and packages; vellora_core gathers the objects into one archive.
function(vellora_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(vellora_${name} OBJECT ${sources})
  vellora_include_root(vellora_${name} ${name})
  target_link_libraries(vellora_${name} PUBLIC ${ARGN})
endfunction()

# For code outside the core that may use base alone (the platform layer): base's headers to
# compile against, its objects through vellora_core at link time. Linking vellora_base itself
# would put a second copy of base into that library's archive.
function(vellora_uses_base target)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:vellora_base,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} INTERFACE $<LINK_ONLY:vellora_core>)
endfunction()

# The proof that the roots refuse a crossing: for each library, every module's first header
# is preprocessed with that library's include path; it must be found exactly when allowed.
function(vellora_check_layer target)
  set(reachable ${ARGN})
  add_test(NAME layers.${target}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,|>"
      "-DREACHABLE=${reachable}" -DWORK_DIR=${CMAKE_BINARY_DIR}/layer-probes/${target}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_layer.cmake)
endfunction()
