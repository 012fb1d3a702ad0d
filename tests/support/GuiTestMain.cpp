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
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new GuiTestEnvironment);
    return RUN_ALL_TESTS();
}
