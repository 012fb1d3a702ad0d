list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SongRowGestureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SectionStripTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SongViewsPlaybackTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SongViewsPictureTest.cpp)
