# Sources of the plug-in window, compiled into its own library over the shared code: the plug-in's
# wrappers, the window tests and the benchmarks link it; the engine and kit tests do not.
set(DRAVO_WINDOW_SOURCES
    # The plug-in window
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/EditorLookAndFeels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/EditorWidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/EditorIcons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorEditState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/WrittenSongPairing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorUndoHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorPatternSelection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorJsonImport.cpp
    # The drum grid
    ${CMAKE_CURRENT_LIST_DIR}/../views/DrumGridComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/DrumGridPainting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/DrumGridMarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/GateChanceBubble.cpp
    # The kit's dialogs: support, welcome and help.
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/DialogLookAndFeels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/OpenerHyperlinkButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/SupportDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/WelcomeDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/dialogs/HelpDialog.cpp
    # Project files and the in-window name, confirmation and unsaved-project dialogs.
    ${CMAKE_CURRENT_LIST_DIR}/../views/ProjectFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/Utf8ByteLimitFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/OverlayCard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/OverlayCardLook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/ChainNameOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/ConfirmationOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/ProjectDirtyOverlay.cpp
    # Kit: window services (popup menu placement, editor scaling, the focus mark).
    ${CMAKE_CURRENT_LIST_DIR}/../kit/ui/PopupMenuPlacement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/ui/EditorScaling.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/ui/FocusMark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit/ui/FocusFollowingViewport.cpp
    # Views: instrument row headers, row export buttons and the pattern helpers.
    ${CMAKE_CURRENT_LIST_DIR}/../views/PatternHelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/InstrumentRowComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/RowExportButton.cpp
    # Views: the song row of the edited section's chain and the section strip.
    ${CMAKE_CURRENT_LIST_DIR}/../views/PopupMenuPresenter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SharedPopupMenuLook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongViewPainting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/RepeatCountButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongRowComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SectionStripComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongPlayheadDisplay.cpp
    # Kit editor: the backend record over the processor, the draft and its history, whole-kit actions.
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/ProcessorKitBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitQuestionOnOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitDraft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/StartupFavourite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileBrowser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitBrowserWiring.cpp
    # Views: the pattern browser, its lists, where a chosen pattern goes, and the user patterns.
    ${CMAKE_CURRENT_LIST_DIR}/../views/PresetBrowserLists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PresetSelectOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PresetSelectOverlayPainting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/UserPatternActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PatternChoice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongTarget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/PatternBrowserFlows.cpp
    # The window's song views and dialogs.
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorViews.cpp
    # The window's section and chain actions.
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorSongActions.cpp
    # Kit editor: the audition keyboard and the host MIDI input it shows.
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/AuditionKeyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/HostMidiActivityView.cpp
    # Project library: the overlay and the window's project actions.
    ${CMAKE_CURRENT_LIST_DIR}/../views/ProjectLibraryOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorProjectActions.cpp
    # Views: the JSON import panel and what it makes of a pasted or typed text.
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongJsonImport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../views/SongJsonOverlay.cpp
    # The "MIDI Kits" overlay and its window wiring.
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitEditorWidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitSoundCard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/KitActionButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlayLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlaySounds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlayCapture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../kit_editor/DeviceProfileOverlayActivity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../editor/DravoAudioProcessorEditorKitEditor.cpp)
