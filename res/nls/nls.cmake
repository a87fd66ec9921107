# The text resource "NLSData" 5003: res/nls/texts.txt converted at build time, section by
# section, into the ANSI code pages of its languages. Included from res/CMakeLists.txt; the
# bytes land in QUARN_NLS_RESOURCE, built by the target quarn-nls-resource.
if(CMAKE_CROSSCOMPILING)
  # The converter runs at build time, so a cross build takes the native build's.
  add_executable(quarn-convert-texts IMPORTED)
  set_target_properties(quarn-convert-texts PROPERTIES IMPORTED_LOCATION ${QUARN_NATIVE_BUILD}/res/quarn-convert-texts)
else()
  add_executable(quarn-convert-texts ${CMAKE_CURRENT_LIST_DIR}/convert_texts.cpp)
  target_include_directories(quarn-convert-texts PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(quarn-convert-texts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/res)
endif()
set(QUARN_NLS_RESOURCE ${CMAKE_BINARY_DIR}/res/nls-5003.bin CACHE INTERNAL "the built text resource")
add_custom_command(OUTPUT ${QUARN_NLS_RESOURCE}
  COMMAND quarn-convert-texts ${CMAKE_CURRENT_LIST_DIR}/texts.txt ${QUARN_NLS_RESOURCE}
  DEPENDS quarn-convert-texts ${CMAKE_CURRENT_LIST_DIR}/texts.txt
  COMMENT "Converting the localised texts to their code pages"
  VERBATIM)
add_custom_target(quarn-nls-resource DEPENDS ${QUARN_NLS_RESOURCE})
