# Helpers shared by every part of the tree.

# Add each immediate subfolder of the current source folder that has a CMakeLists.txt.
function(kit_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  # A folder named support holds shared code that its siblings link, so it goes first.
  if("support" IN_LIST children)
    list(REMOVE_ITEM children support)
    list(PREPEND children support)
  endif()
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Sources of a target: every .cpp in the given folders (default: the current one).
macro(kit_collect_sources out)
  set(${out})
  if(NOT K_SOURCES_FROM)
    set(K_SOURCES_FROM .)
  endif()
  foreach(dir ${K_SOURCES_FROM})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND ${out} ${found})
  endforeach()
  list(APPEND ${out} ${K_EXTRA})
endmacro()

# kit_library(NAME [SOURCES_FROM dir...] [DEPS target...] [EXTRA file...])
# A static library of the kit. The repository root is the include root:
# #include "platform/kernel/kernel.h".
#
# Modules register their code and programs with static constructors, which a
# plain static link would drop, so every kit library is linked whole into the
# final binaries (kit_link_whole). A library may appear only once in a
# whole-archive link, so kit libraries do not link each other: DEPS that are kit
# libraries are recorded, and the binaries link the closure once. Kit library
# names start with platform_, kit_, morvexa, vpdif, fontinst, install_, utils_,
# res_, tools_ or test_. Other DEPS
# (libpng, ...) are linked as usual.
function(kit_library name)
  cmake_parse_arguments(K "" "" "SOURCES_FROM;DEPS;EXTRA" ${ARGN})
  kit_collect_sources(srcs)
  if(NOT srcs)
    # Header-only for now: an empty source keeps the library a real archive.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// no sources yet\n")
    endif()
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY KIT_ALL_LIBS ${name})
  # Kit libraries may be defined later in the configure order, so anything that
  # is not an imported target or a plain library name is taken as a kit library
  # and resolved when a binary links (kit_link_whole).
  set(kit_deps)
  foreach(dep ${K_DEPS})
    set(external FALSE)
    if(dep MATCHES "::")
      set(external TRUE)
    elseif(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      if(imported)
        set(external TRUE)
      endif()
    elseif(NOT dep MATCHES "^(platform_|kit_|morvexa|vpdif|fontinst|install_|utils_|res_|tools_|test_)")
      set(external TRUE)
    endif()
    if(external)
      target_link_libraries(${name} PUBLIC ${dep})
    else()
      list(APPEND kit_deps ${dep})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY KIT_LIB_${name} "${kit_deps}")
endfunction()

# kit_link_whole(target lib...): link the kit libraries and everything they
# depend on, each once and whole; other libraries as usual.
function(kit_link_whole target)
  set(pending ${ARGN})
  set(seen)
  set(others)
  while(pending)
    list(POP_FRONT pending lib)
    get_property(is_kit GLOBAL PROPERTY KIT_LIB_${lib} SET)
    if(NOT is_kit)
      if(lib MATCHES "^(platform_|kit_|morvexa|vpdif|fontinst|install_|utils_|res_|tools_|test_)" AND NOT TARGET ${lib})
        message(FATAL_ERROR "${target}: no kit library named ${lib}")
      endif()
      list(APPEND others ${lib})
      continue()
    endif()
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_property(deps GLOBAL PROPERTY KIT_LIB_${lib})
    list(APPEND pending ${deps})
  endwhile()
  foreach(lib ${seen})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  if(others)
    target_link_libraries(${target} PRIVATE ${others})
  endif()
endfunction()

# kit_test(NAME [SOURCES_FROM dir...] DEPS target... [EXTRA file...])
# A GoogleTest binary made of every .cpp in the folders (default: current folder).
function(kit_test name)
  cmake_parse_arguments(K "" "" "SOURCES_FROM;DEPS;EXTRA" ${ARGN})
  kit_collect_sources(srcs)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  kit_link_whole(${name} ${K_DEPS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# kit_host_link(lib...): link these libraries (whole) into the kit binary.
# Call it from any CMakeLists processed before host/ (every part but tests and
# bench), or from a folder under host/.
function(kit_host_link)
  set_property(GLOBAL APPEND PROPERTY KIT_HOST_LIBS ${ARGN})
endfunction()

# kit_resources(SOURCES_VAR var RC script.rc FILE windows-name [MODULE name]
#               [KIND library|program|device] [CODE link] [DESCRIPTION text]
#               [VARIANT name] [DEFINES NAME=VALUE ...])
# Compiles a resource script with kit_rc at build time into the module file
# ${CMAKE_BINARY_DIR}/modules/[VARIANT/]FILE and a C++ source that embeds it
# (platform/module/embedded.h), and appends that source to `var` in the
# caller's scope; the caller makes a kit library of the sources:
#   kit_resources(SOURCES_VAR srcs RC morvexlx.rc FILE MORVEXLX.DLL)
#   kit_library(res_langlib_en EXTRA ${srcs} DEPS platform_module)
# Scripts include the shared constants as "platform/include/winres.h".
function(kit_resources)
  cmake_parse_arguments(K "" "SOURCES_VAR;RC;FILE;MODULE;KIND;CODE;DESCRIPTION;VARIANT" "DEFINES" ${ARGN})
  if(NOT K_SOURCES_VAR OR NOT K_RC OR NOT K_FILE)
    message(FATAL_ERROR "kit_resources needs SOURCES_VAR, RC and FILE")
  endif()
  get_filename_component(script ${K_RC} ABSOLUTE)
  set(dir ${CMAKE_BINARY_DIR}/modules)
  set(tag ${K_FILE})
  if(K_VARIANT)
    set(dir ${dir}/${K_VARIANT})
    set(tag ${K_VARIANT}_${K_FILE})
  endif()
  string(MAKE_C_IDENTIFIER ${tag} ident)
  set(out ${dir}/${K_FILE})
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ident}.cpp)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ident}.d)
  set(args ${script} -o ${out} --cpp ${cpp} --file-name ${K_FILE} --depfile ${dep} -I ${PROJECT_SOURCE_DIR} -I ${CMAKE_BINARY_DIR})
  if(K_MODULE)
    list(APPEND args --module ${K_MODULE})
  endif()
  if(K_KIND)
    list(APPEND args --kind ${K_KIND})
  endif()
  if(K_CODE)
    list(APPEND args --code ${K_CODE})
  endif()
  if(K_DESCRIPTION)
    list(APPEND args --description ${K_DESCRIPTION})
  endif()
  if(K_VARIANT)
    list(APPEND args --variant ${K_VARIANT})
  endif()
  foreach(d ${K_DEFINES})
    list(APPEND args -D ${d})
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${cpp} ${out}
    COMMAND kit_rc ${args}
    DEPENDS kit_rc ${script}
    DEPFILE ${dep}
    COMMENT "kit_rc ${K_RC} -> ${K_FILE}"
    VERBATIM)
  set(${K_SOURCES_VAR} ${${K_SOURCES_VAR}} ${cpp} PARENT_SCOPE)
endfunction()

# -DKIT_FUZZ=ON (clang only) instruments every library for libFuzzer, so
# tests/fuzz's fuzzer targets see coverage inside the readers they drive.
option(KIT_FUZZ "Instrument the build for libFuzzer (clang)" OFF)
if(KIT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KIT_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
