// The window tests' ground: a window opens on the virtual display (JUCE 7 aborts on a server where
// no window manager ever ran unless its atoms exist), the plug-in's editor opens and closes on it,
// mouse gestures reach the child under the point in its own coordinates, and pictures hold the
// colours drawn.
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Paints red so pictures can find it, and records each down, drag and up as text with the position
// in its own coordinates.
struct RecordingChild : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    void mouseDown (const juce::MouseEvent& e) override { events.add ("down " + e.position.toString() + mods (e)); }
    void mouseDrag (const juce::MouseEvent& e) override { events.add ("drag " + e.position.toString() + mods (e)); }
    void mouseUp (const juce::MouseEvent& e) override { events.add ("up " + e.position.toString() + mods (e)); }
    static juce::String mods (const juce::MouseEvent& e)
    {
        // Only shift and the right button are named, so the left button added to a default gesture
        // does not appear.
        return juce::String (e.mods.isShiftDown() ? " shift" : "") + (e.mods.isRightButtonDown() ? " right" : "");
    }
    juce::StringArray events;
};

struct Parent : juce::Component
{
    Parent()
    {
        addAndMakeVisible (child);
        // In parent coordinates the child spans x 40 to 60 and y 30 to 40.
        child.setBounds (40, 30, 20, 10);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }
    RecordingChild child;
};
} // namespace

TEST (VirtualDisplay, AWindowOpensAndTheEditorOpensAndClosesOnIt)
{
    DravoTest::TemporaryHome home;
    Parent parent;
    parent.setSize (100, 60);
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);
    DravoTest::pumpUntil ([&parent] { return parent.isShowing(); });
    EXPECT_NE (parent.getPeer(), nullptr);

    DravoAudioProcessor processor;
    // Three rounds check that a new editor opens after the one before it has closed.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        DravoTest::pumpUntil ([&editor] { return editor->isShowing(); });
        EXPECT_NE (editor->getPeer(), nullptr);
        // The processor is told before the unique_ptr deletes the editor at the end of the round.
        processor.editorBeingDeleted (editor.get());
    }
}

TEST (VirtualDisplay, GesturesReachTheChildUnderThePointInItsOwnCoordinates)
{
    Parent parent;
    parent.setSize (100, 60);
    {
        // (45, 35) lies in the child at (5, 5); the gesture holds shift together with the added
        // left button.
        DravoTest::MouseGesture gesture (parent, { 45.0f, 35.0f }, juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (gesture.target(), &parent.child);
        // (50, 36) becomes (10, 6) in the child; when the scope ends, the up arrives at that last
        // drag point.
        gesture.dragTo ({ 50.0f, 36.0f });
    }
    // (41, 31) becomes (1, 1) in the child, delivered with the right button alone.
    DravoTest::click (parent, { 41.0f, 31.0f }, juce::ModifierKeys::rightButtonModifier);
    DravoTest::click (parent, { 5.0f, 5.0f }); // on the parent: the child sees nothing

    EXPECT_EQ (parent.child.events.joinIntoString ("|"), "down 5, 5 shift|drag 10, 6 shift|up 10, 6 shift|down 1, 1 right|up 1, 1 right");
}

TEST (VirtualDisplay, PicturesHoldTheColoursDrawnAtTheirScale)
{
    Parent parent;
    parent.setSize (100, 60);
    for (const auto scale : { 0.5f, 1.0f, 2.0f })
    {
        const auto picture = DravoTest::pictureOf (parent, scale);
        EXPECT_EQ (picture.getWidth(), juce::roundToInt (100 * scale));
        // At every scale, (10, 10) lies on the blue parent and (50, 35) inside the red child.
        EXPECT_EQ (DravoTest::colourAt (picture, { 10, 10 }, scale), juce::Colours::blue);
        EXPECT_EQ (DravoTest::colourAt (picture, { 50, 35 }, scale), juce::Colours::red);
    }
    EXPECT_TRUE (DravoTest::writePicture (DravoTest::pictureOf (parent, 2.0f), "virtual-display-check").existsAsFile());
}
