# The authored images: their exact form and alpha rules, their orientation, and that the generator
# reproduces the committed files byte for byte. Needs the generator, so only with HALCYRA_TOOLS.
if(TARGET halcyra_images)
  halcyra_test(images_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_test.cpp LIBS halcyra_images LABELS assets images offline)
  target_compile_definitions(images_test PRIVATE HALCYRA_IMAGES_TOOL="$<TARGET_FILE:halcyra-images>")
  add_dependencies(images_test halcyra-images)
endif()
