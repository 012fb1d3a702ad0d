list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorKitBackendTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KitDraftTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KitEditorSessionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KitQuestionOnOverlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceProfileBrowserTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KitBrowserWiringTest.cpp)
