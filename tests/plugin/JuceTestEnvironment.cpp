#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Keeps JUCE initialised from the first test to the last, with the test thread as the message
// thread. Without it every test would shut JUCE down with its last host, which unloads the
// plug-in's module, and load it afresh in the next test.
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);
} // namespace
