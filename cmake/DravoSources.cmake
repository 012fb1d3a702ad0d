# Sources of the engine and the kit, compiled once into the plug-in's shared code.
set(DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../engine/DrumTables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/PatternData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/PatternJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/StepRenderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/SongModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/SongJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/DravoAudioProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/SafeJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/Utf8Text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/UserDataFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/NamedLock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/AtomicFileWriter.cpp
)
