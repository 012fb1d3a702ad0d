# Sources of the engine and the kit, compiled once into the plug-in's shared code.
set(DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../engine/DravoAudioProcessor.cpp
)
