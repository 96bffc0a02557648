halcyra_test(texture_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_test.cpp LIBS halcyra::stb LABELS assets gl)
