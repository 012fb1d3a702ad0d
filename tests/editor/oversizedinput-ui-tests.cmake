list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LongProjectNameSaveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManyKeyProjectLoadTest.cpp)
