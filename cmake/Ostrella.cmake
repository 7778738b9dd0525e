# Helpers that keep every layer's CMakeLists.txt short: a layer is a static library of all its
# .cpp files (tests excluded) plus one test program of its *Test.cpp files.

function(ostrella_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The release preset silences GCC-only warnings by name; clang does not know those names.
    target_compile_options(${target} PRIVATE -Wno-unknown-warning-option)
  endif()
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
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
