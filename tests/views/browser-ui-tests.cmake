list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PresetBrowserListsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetSelectOverlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserPatternActionsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatternChoiceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatternBrowserFlowsTest.cpp)
