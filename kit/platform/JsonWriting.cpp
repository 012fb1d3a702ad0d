#include "kit/platform/JsonWriting.h"

#include <string>

namespace zavrok
{
namespace
{
// An output stream over a std::string that keeps its capacity.
class StringSink final : public juce::OutputStream
{
public:
    explicit StringSink (std::string& target) : text (target) { text.clear(); }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) text.size(); }

    bool write (const void* data, size_t numBytes) override
    {
        text.append (static_cast<const char*> (data), numBytes);
        return true;
    }

    bool writeByte (char byte) override
    {
        text.push_back (byte);
        return true;
    }

    bool writeRepeatedByte (juce::uint8 byte, size_t numTimes) override
    {
        text.append (numTimes, (char) byte);
        return true;
    }

private:
    std::string& text;
};

// Larger buffers are given back after use rather than kept for the thread's lifetime.
constexpr size_t largestKeptBuffer = 16 * 1024 * 1024;
} // namespace

juce::String jsonText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces)
{
    thread_local std::string buffer;
    {
        StringSink sink (buffer);
        juce::JSON::writeToStream (sink, value, allOnOneLine, maximumDecimalPlaces);
    }
    juce::String text (juce::CharPointer_UTF8 (buffer.data()), juce::CharPointer_UTF8 (buffer.data() + buffer.size()));
    if (buffer.capacity() > largestKeptBuffer)
        std::string().swap (buffer);
    return text;
}
} // namespace zavrok
