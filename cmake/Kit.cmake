# Helpers shared by every part of the tree.

# Add each immediate subfolder of the current source folder that has a CMakeLists.txt.
function(kit_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kit_library(NAME [SOURCES_FROM dir...] [DEPS target...])
# A static library made of every .cpp in the given folders (default: the current
# folder). The repository root is the include root: #include "platform/kernel/kernel.h".
function(kit_library name)
  cmake_parse_arguments(K "" "" "SOURCES_FROM;DEPS;EXTRA" ${ARGN})
  if(NOT K_SOURCES_FROM)
    set(K_SOURCES_FROM .)
  endif()
  set(srcs)
  foreach(dir ${K_SOURCES_FROM})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  list(APPEND srcs ${K_EXTRA})
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${K_DEPS})
  else()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${K_DEPS})
  endif()
endfunction()

# kit_test(NAME [SOURCES_FROM dir...] DEPS target...)
# A GoogleTest binary made of every .cpp in the folders (default: current folder).
# Modules of the kit register their code by static constructors, so the
# libraries are linked whole.
function(kit_test name)
  cmake_parse_arguments(K "" "" "SOURCES_FROM;DEPS;EXTRA" ${ARGN})
  if(NOT K_SOURCES_FROM)
    set(K_SOURCES_FROM .)
  endif()
  set(srcs)
  foreach(dir ${K_SOURCES_FROM})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  list(APPEND srcs ${K_EXTRA})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  kit_link_whole(${name} ${K_DEPS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Link libraries whole: modules register their code and their programs with
# static constructors, which a plain static link would drop.
function(kit_link_whole target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
        continue()
      endif()
    endif()
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()

# kit_host_link(lib...): link these libraries (whole) into the kit binary.
# Call it from any CMakeLists that is processed before host/ (every part is,
# host/ comes last but tests and bench), or from a folder under host/.
function(kit_host_link)
  set_property(GLOBAL APPEND PROPERTY KIT_HOST_LIBS ${ARGN})
endfunction()
