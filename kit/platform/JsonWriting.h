#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace zavrok
{
// The same text as juce::JSON::toString, written through a buffer that each thread keeps between
// calls. A song of a megabyte or more is then written into memory already in use instead of
// a stream that grows (and touches fresh pages) step by step, which costs more than the writing.
juce::String jsonText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces);
} // namespace zavrok

namespace zavrok
{
// A JSON value handed over piece by piece, for writers that need no tree of it: an object's
// members come as a key and then its value, containers as their begin, their contents and their
// end. Keys come in the order a juce::DynamicObject keeps them and are never repeated.
class JsonEvents
{
public:
    virtual ~JsonEvents() = default;

    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    virtual void key (const juce::Identifier& name) = 0;
    virtual void string (const juce::String& text) = 0;
    // UTF-8 bytes, taken as utf8ToString takes them (up to a zero byte, invalid sequences as U+FFFD).
    virtual void string (const std::string& utf8) = 0;
    virtual void integer (juce::int64 number) = 0;
};

// The tree of the value the events give, as juce::DynamicObject and juce::Array build it.
class JsonTreeBuilder final : public JsonEvents
{
public:
    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key (const juce::Identifier& name) override;
    void string (const juce::String& text) override;
    void string (const std::string& utf8) override;
    void integer (juce::int64 number) override;

    // The value built; the builder is spent.
    juce::var take() { return std::move (root); }

private:
    juce::var& place (juce::var&& value);

    struct Open
    {
        juce::DynamicObject* object = nullptr;
        juce::Array<juce::var>* array = nullptr;
    };
    std::vector<Open> open;
    juce::Identifier pendingKey;
    juce::var root;
};

// A tree built from events written by `write`.
template <typename Write>
juce::var buildJsonTree (Write&& write)
{
    JsonTreeBuilder builder;
    write (static_cast<JsonEvents&> (builder));
    return builder.take();
}
} // namespace zavrok
