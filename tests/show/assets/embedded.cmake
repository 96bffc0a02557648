# The compiled-in arrays against the files they come from.
halcyra_test(embedded_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/embedded_test.cpp LABELS assets offline)
