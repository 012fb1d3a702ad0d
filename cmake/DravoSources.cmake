# Sources of the engine and the kit, compiled once into the plug-in's shared code.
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
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/StepRenderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/AuditionQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/HostMidiNoteActivity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/NoteCapture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/SongModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/song/SongJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/DravoAudioProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/FillParameterFollower.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/FillFollowing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PlaybackTransport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PlaybackPreparation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PreparedSong.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/playback/PreparedSongExchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/kits/ProfileActivation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/HostStateBlock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/pattern/JsonProblem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/processor/McpWiring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/MidiClipExport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../engine/exchange/MidiFileExport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/SafeJson.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/Utf8Text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/UserDataFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/NamedLock.cpp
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
    # The drum grid
    ${CMAKE_CURRENT_LIST_DIR}/../views/DrumGridComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/DrumGridPainting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/DrumGridMarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/GateChanceBubble.cpp
    # Support request, the kit's dialogs and the desktop opener.
    ${CMAKE_CURRENT_LIST_DIR}/../kit/platform/DesktopOpener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/support/SupportServiceAddress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/support/SupportRequestClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/DialogLookAndFeels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/OpenerHyperlinkButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/SupportDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/WelcomeDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/HelpDialog.cpp
    # Project files and the in-window name, confirmation and unsaved-project dialogs.
    ${CMAKE_CURRENT_LIST_DIR}/../views/ProjectFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/OverlayCardLook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/ChainNameOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/ConfirmationOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/ProjectDirtyOverlay.cpp
    # The plug-in window
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/EditorLookAndFeels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/EditorWidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/EditorIcons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorEditState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorUndoHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorPatternSelection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorJsonImport.cpp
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
    ${CMAKE_CURRENT_LIST_DIR}/../kit/midi_files/FileDropList.cpp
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

# Kit: window services (popup menu placement, editor scaling).
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../kit/ui/PopupMenuPlacement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/ui/EditorScaling.cpp)

# Views: instrument row headers, row export buttons and the pattern helpers.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../views/PatternHelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/InstrumentRowComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/RowExportButton.cpp)

# Views: the song row of the edited section's chain and the section strip.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../views/PopupMenuPresenter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SharedPopupMenuLook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongViewPainting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/RepeatCountButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongRowComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SectionStripComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongPlayheadDisplay.cpp)

# Kit editor: the backend record over the processor, the draft and its history, whole-kit actions.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/ProcessorKitBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitQuestionOnOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitDraft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/StartupFavourite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileBrowser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitBrowserWiring.cpp)

# Views: the pattern browser, its lists, where a chosen pattern goes, and the user patterns.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../views/PresetBrowserLists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PresetSelectOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PresetSelectOverlayPainting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/UserPatternActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PatternChoice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PatternBrowserFlows.cpp)

# The window's song views and dialogs.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorViews.cpp)

# The window's section and chain actions.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorSongActions.cpp)

# Kit editor: the audition keyboard and the host MIDI input it shows.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/AuditionKeyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/HostMidiActivityView.cpp)

# Project library: the overlay and the window's project actions.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../views/ProjectLibraryOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorProjectActions.cpp)

# Views: the JSON import panel and what it makes of a pasted or typed text.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongJsonImport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongJsonOverlay.cpp)

# The "MIDI Kits" overlay and its window wiring.
list(APPEND DRAVO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorWidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitSoundCard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlayLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlaySounds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlayCapture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlayActivity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorKitEditor.cpp)
