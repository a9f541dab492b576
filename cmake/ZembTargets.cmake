# Helpers shared by the subsystem folders.

# zemb_library(NAME [QT] DIRS DIR [DIR...] DEPS ...): a static library made of
# every source file below the given folders. New files are picked up at the
# next build. QT runs Qt's meta-object compiler over the sources.
function(zemb_library name)
  cmake_parse_arguments(ARG "QT" "" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.hpp)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.(c|cpp)$")
  if(NOT sources)
    # A subsystem without code yet still offers its include path and links.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE Threads::Threads ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_DEPS})
endfunction()

# zemb_sanitizer_options(TARGET...): in a thread-sanitizer build, programs
# the tests start as children run under the options the test programs run
# under (tests/support/QtThreadSanitizerOptions.cpp): a child's report on the
# toolkit's own threads would otherwise fail the test that started it.
function(zemb_sanitizer_options)
  if(ZEMB_SANITIZE MATCHES "thread")
    foreach(target ${ARGN})
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtThreadSanitizerOptions.cpp)
    endforeach()
  endif()
endfunction()

# zemb_test_suite(NAME DEPS ...): one test program made of every *.cpp in the
# current folder; each test case becomes one CTest entry so ctest -j runs them
# in parallel.
function(zemb_test_suite name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtThreadSanitizerOptions.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZEMB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZEMB_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(qt_properties "")
  if(ARG_QT)
    # What the toolkit's own libraries leave behind is not reported.
    set(qt_properties ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan-qt.supp")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "ZEMB_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${qt_properties})
endfunction()
