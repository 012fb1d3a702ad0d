list(APPEND DRAVO_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SupportDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WelcomeDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpDialogTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/LoopbackHttpServer.cpp)
