list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DrumGridGestureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DrumGridPictureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DrumGridPlaybackTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DrumGridRepaintTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DrumGridMarksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DrumGridAudioThreadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NameAndConfirmationOverlaysTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectDirtyOverlayTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FileSizeLimit.cpp)
