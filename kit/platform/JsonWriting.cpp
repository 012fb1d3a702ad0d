/*
 * Turns a juce::var into JSON text through a buffer each thread keeps, and builds a var tree from
 * JsonEvents. jsonText clears the thread's std::string through StringSink, lets juce::JSON write
 * into it, copies the UTF-8 bytes into a juce::String, and keeps the capacity for the next call
 * unless it grew past largestKeptBuffer. JsonTreeBuilder keeps a stack of open containers, and
 * every value goes through place, which makes it the root, appends it to the innermost array, or
 * sets it under the last key given.
 */
#include "kit/platform/JsonWriting.h"

#include "kit/platform/Utf8Text.h"

#include <limits>

#include <string>

namespace zavrok
{
namespace
{
// An output stream over a std::string that keeps its capacity.
class StringSink final : public juce::OutputStream
{
public:
    // Clearing keeps the capacity, so each call writes from position 0 into memory the last call
    // already used.
    explicit StringSink (std::string& target) : text (target) { text.clear(); }

    void flush() override {}
    // Seeking is refused; the sink only ever appends.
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
    // One buffer per thread, so calls on different threads never write into the same string.
    thread_local std::string buffer;
    {
        StringSink sink (buffer);
        juce::JSON::writeToStream (sink, value, allOnOneLine, maximumDecimalPlaces);
    }
    // The bytes are copied out because the next call on this thread clears and reuses the buffer.
    juce::String text (juce::CharPointer_UTF8 (buffer.data()), juce::CharPointer_UTF8 (buffer.data() + buffer.size()));
    // For example, a 20 MB document leaves more than 16 MB of capacity and the buffer is freed,
    // while a 1 MB one keeps its memory.
    if (buffer.capacity() > largestKeptBuffer)
        std::string().swap (buffer);
    return text;
}
} // namespace zavrok

namespace zavrok
{
juce::var& JsonTreeBuilder::place (juce::var&& value)
{
    // With nothing open, the value becomes the whole tree.
    if (open.empty())
    {
        root = std::move (value);
        return root;
    }
    auto& container = open.back();
    if (container.array != nullptr)
    {
        container.array->add (std::move (value));
        // The reference points at the copy inside the parent, which is what beginArray must keep,
        // since the value passed in was moved from.
        return container.array->getReference (container.array->size() - 1);
    }
    auto& properties = container.object->getProperties();
    // set replaces a member of the same name, so the object keeps one value per key.
    properties.set (pendingKey, std::move (value));
    return *properties.getVarPointer (pendingKey);
}

void JsonTreeBuilder::beginObject()
{
    // The var counts a reference to the object, so the raw pointer kept in open stays valid while
    // the tree holds it.
    auto* object = new juce::DynamicObject();
    place (juce::var (object));
    open.push_back ({ object, nullptr });
}

void JsonTreeBuilder::beginArray()
{
    auto& value = place (juce::var (juce::Array<juce::var>()));
    // The array pointer comes from the var now inside the tree, so later adds land in the tree.
    open.push_back ({ nullptr, value.getArray() });
}

// Ending drops only the innermost entry of open; the container stays in the tree.
void JsonTreeBuilder::endObject() { open.pop_back(); }
void JsonTreeBuilder::endArray() { open.pop_back(); }
void JsonTreeBuilder::key (const juce::Identifier& name) { pendingKey = name; }
void JsonTreeBuilder::string (const juce::String& text) { place (juce::var (text)); }
void JsonTreeBuilder::string (const std::string& utf8) { place (juce::var (utf8ToString (utf8))); }
// For example, 5 is stored as an int var and 3000000000 as an int64 var.
void JsonTreeBuilder::integer (juce::int64 number)
{
    // As juce::var holds a number set from an int: an int where it fits.
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        place (juce::var ((int) number));
    else
        place (juce::var (number));
}
} // namespace zavrok
