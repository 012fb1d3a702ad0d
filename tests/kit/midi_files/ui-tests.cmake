list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MidiFileSaveFlowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportHandoffTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FileSizeLimit.cpp)
