# zuna_add_library(name SOURCES ... [DEPENDS ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder; DEPENDS names the zuna_* libraries it may use.
function(zuna_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(zuna_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zuna_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(zuna_${name} PUBLIC zuna_${dep})
  endforeach()
  target_link_libraries(zuna_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# zuna_add_test(name SOURCES ... LIBS ...): one GoogleTest executable per subsystem.
function(zuna_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
