list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CardFocusTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SongViewMarksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WrittenSongPairingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpTextsTest.cpp)
