# Helpers that keep every layer's CMakeLists.txt short: a layer is a static library of all its
# .cpp files (tests excluded) plus one test program of its *Test.cpp files.

# Warnings are shown in every build and are errors only with OSTRELLA_WARNINGS_AS_ERRORS (the ci
# preset), so that a plain build with another compiler or optimisation level still succeeds.
function(ostrella_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 warns falsely about standard library code inlined at -O2/-O3 (std::string and
    # std::vector copies): silenced in optimised builds only.
    target_compile_options(${target} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:-Wno-restrict;-Wno-stringop-overflow;-Wno-array-bounds>")
  endif()
  if(OSTRELLA_WARNINGS_AS_ERRORS)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
  endif()
endfunction()

# ostrella_layer(NAME DEPS dep... [PRIVATE_DEPS dep...] [SERIAL_TESTS])
# SERIAL_TESTS: the layer's tests share tables on the test server, so ctest runs them one at a
# time (tests of other layers still run beside them).
function(ostrella_layer name)
  cmake_parse_arguments(L "SERIAL_TESTS" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "Test\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
    ostrella_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()

  if(OSTRELLA_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} testsupport ${L_PRIVATE_DEPS})
      ostrella_warnings(${name}_tests)
      # Tests find their fixtures through ostrella::test::SourcePath("source/testdata/...").
      
      set(lock "")
      if(L_SERIAL_TESTS)
        set(lock RESOURCE_LOCK ${name}_tables)
      endif()
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name} ${lock})
    endif()
  endif()
endfunction()
