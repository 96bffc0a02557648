# The soundtrack module: its exact shape and beat marks, how libopenmpt plays it, and that the
# composer rewrites the committed file byte for byte, and how it is mixed (these need HALCYRA_TOOLS).
pkg_check_modules(SOUNDTRACK_TEST_OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
if(TARGET halcyra-compose)
  halcyra_test(soundtrack_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundtrack_test.cpp
               LIBS PkgConfig::SOUNDTRACK_TEST_OPENMPT halcyra_soundtrack_analysis LABELS assets soundtrack offline)
  target_compile_definitions(soundtrack_test PRIVATE HALCYRA_COMPOSE_TOOL="$<TARGET_FILE:halcyra-compose>")
  add_dependencies(soundtrack_test halcyra-compose)
endif()
