list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PatternHelpersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InstrumentRowHeaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RowExportButtonTest.cpp)
