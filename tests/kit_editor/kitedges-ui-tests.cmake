list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KitOverlayUndoEdgeAndRecordTitleTest.cpp)
