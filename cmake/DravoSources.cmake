# Sources of the engine and the kit, compiled once into the plug-in's shared code. The window's
# sources are listed in DravoWindowSources.cmake.
set(DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../engine/pattern/DrumTables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/pattern/PatternData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/pattern/PatternJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/DeviceProfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/FactoryProfiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/ProfileStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/ProfileValidator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/pattern/PatternLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModelLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModelProfiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModelSong.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModelPlayback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModelEditing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/session/SessionModelFill.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/SectionParameter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostParameterMove.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/BlockMidiStorage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PassThroughMidi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/StepRenderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/AuditionQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/HostMidiNoteActivity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/NoteCapture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/SongModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/SongJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/HostMoveCarry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/AssistantChangeCarry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/HostMoveTrail.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/DravoAudioProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/FillParameterFollower.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/FillFollowing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/HostClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostMoves.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HeldKnobMoves.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostSectionFollower.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostSectionFollowing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PlaybackTransport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PlaybackPreparation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PreparedSong.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PreparedSongExchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/ProfileActivation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/OpenProject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostStateWatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostStateBlock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/ParameterNumber.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/pattern/JsonProblem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/McpWiring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/MidiClipExport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/MidiFileExport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/SafeJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/Utf8Text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/UserDataFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/LockWaitBudget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/NamedLock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/QueuedTimedMutex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/AtomicFileWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/StaleTemporaryFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/FileReading.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/SafeXml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/XmlTreeReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/Sha256.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/JsonWriting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostStateWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/PortableProject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/PortableProjectValidator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/ProjectExchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/ProfileTools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/KitEditorSave.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/AppDataPath.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpJsonWriter.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpCanonicalJson.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpIdMemory.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpResponseCache.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpBridgeFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpRequestParser.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpPluginBridge.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpPluginBridgeRequests.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpPluginBridgeChanges.cpp ${CMAKE_CURRENT_LIST_DIR}/../kit/mcp/McpPluginBridgeTransactions.cpp
    # Kit services: settings store, update checker, usage heartbeat.
    ${CMAKE_CURRENT_LIST_DIR}/../kit/settings/SettingsStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/ServiceAddress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/HttpExchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/updates/UpdateChecker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/telemetry/TelemetryClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/telemetry/TelemetryHostContext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/ServiceWiring.cpp
    # Support request and the desktop opener.
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/DesktopOpener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/support/SupportServiceAddress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/support/SupportRequestClient.cpp
)

# Only the wiring and the support address see the service's address, so that changing it
# recompiles two files.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../engine/processor/ServiceWiring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/support/SupportServiceAddress.cpp
    PROPERTIES COMPILE_DEFINITIONS "ZAVROK_SERVICE_BASE_URL=\"${DRAVO_SERVICE_BASE_URL}\"")
# Kit: exported MIDI files (save, clipboard, drag-out) and their platform helpers.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/UserTemporaryFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/FileUri.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/midi_files/FileClipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/midi_files/FileDragController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/midi_files/MidiFileSaveController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/midi_files/NativeSaveDialogs.cpp)

# The drag trace names the revisions this build came from (read when CMake configures).
find_package(Git QUIET)
set(ZAVROK_PLUGIN_REVISION "unknown")
set(ZAVROK_KIT_REVISION "unknown")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h
        WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/.. OUTPUT_VARIABLE ZAVROK_PLUGIN_REVISION
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h -- kit
        WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/.. OUTPUT_VARIABLE ZAVROK_KIT_REVISION
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
foreach(revision ZAVROK_PLUGIN_REVISION ZAVROK_KIT_REVISION)
    if("${${revision}}" STREQUAL "")
        set(${revision} "unknown")
    endif()
endforeach()
# Debian's JUCE sources carry no revision of their own; its version stands in.
set(ZAVROK_JUCE_REVISION "${JUCE_VERSION}")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../kit/midi_files/FileDragController.cpp PROPERTIES COMPILE_DEFINITIONS
    "ZAVROK_PLUGIN_REVISION=\"${ZAVROK_PLUGIN_REVISION}\";ZAVROK_KIT_REVISION=\"${ZAVROK_KIT_REVISION}\";ZAVROK_JUCE_REVISION=\"${ZAVROK_JUCE_REVISION}\"")
