halcyra_test(texture_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_test.cpp LIBS PkgConfig::STB LABELS assets gl)
