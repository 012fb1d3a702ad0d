list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KitOverlayKeyboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KitOverlayWindowKeysTest.cpp)
