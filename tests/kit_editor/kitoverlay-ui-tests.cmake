list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KitOverlayWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KitOverlaySoundsTest.cpp)
