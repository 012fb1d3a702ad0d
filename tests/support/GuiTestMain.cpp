#include "tests/support/WindowTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
// JUCE's GUI is initialised once, when the first test starts (not while CTest lists the tests,
// which runs without a display), with the test thread as the message thread.
class GuiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto* display = std::getenv ("DISPLAY");
        ASSERT_TRUE (display != nullptr && *display != 0)
            << "the window tests need an X display: run them through tools/with-virtual-display.sh";
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// The tests share the display's one pointer, and it stays where the last test moved it: a window
// opened under it would get that spot's hover (a hint in its status line, a lit button) before
// the test moves the pointer itself. Each test starts with the pointer off every window.
class PointerParker : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            DravoTest::parkPointer();
    }
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new GuiTestEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append (new PointerParker);
    return RUN_ALL_TESTS();
}
