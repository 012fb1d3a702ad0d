#include "kit/mcp/McpJsonWriter.h"

#include <cmath>

namespace zavrok
{
namespace
{
constexpr int indentStep = 2;
constexpr const char* lineEnd = "\r\n";

void writeSpaces (juce::MemoryOutputStream& out, int count)
{
    out.writeRepeatedByte (' ', (size_t) count);
}

void writeEscapedUnit (juce::MemoryOutputStream& out, juce::uint32 unit)
{
    out << "\\u" << juce::String::toHexString ((int) unit).paddedLeft ('0', 4);
}

void writeEscapedCharacter (juce::MemoryOutputStream& out, juce::juce_wchar c)
{
    const auto code = (juce::uint32) c;
    if (code < 0x10000)
    {
        writeEscapedUnit (out, code);
        return;
    }

    const auto offset = code - 0x10000;
    writeEscapedUnit (out, 0xd800 + (offset >> 10));
    writeEscapedUnit (out, 0xdc00 + (offset & 0x3ff));
}
} // namespace

juce::String McpJsonWriter::toMultiLineText (const juce::var& value)
{
    juce::MemoryOutputStream out (1024);
    write (out, value, 0);
    return out.toUTF8();
}

void McpJsonWriter::write (juce::MemoryOutputStream& out, const juce::var& value, int indent)
{
    if (value.isString())
        return writeString (out, value.toString());
    if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
        return;
    }
    if (value.isInt() || value.isInt64() || value.isDouble())
        return writeNumber (out, value);
    if (auto* array = value.getArray())
        return writeArray (out, *array, indent);
    if (auto* object = value.getDynamicObject())
        return writeObject (out, *object, indent);

    out << "null";
}

void McpJsonWriter::writeNumber (juce::MemoryOutputStream& out, const juce::var& value)
{
    if (value.isDouble() && ! std::isfinite (static_cast<double> (value)))
    {
        out << "null";
        return;
    }
    out << value.toString();
}

void McpJsonWriter::writeArray (juce::MemoryOutputStream& out, const juce::Array<juce::var>& array, int indent)
{
    out << '[';
    if (array.isEmpty())
    {
        out << ']';
        return;
    }

    out << lineEnd;
    for (int i = 0; i < array.size(); ++i)
    {
        writeSpaces (out, indent + indentStep);
        write (out, array.getReference (i), indent + indentStep);
        out << (i < array.size() - 1 ? ",\r\n" : lineEnd);
    }
    writeSpaces (out, indent);
    out << ']';
}

void McpJsonWriter::writeObject (juce::MemoryOutputStream& out, juce::DynamicObject& object, int indent)
{
    const auto& properties = object.getProperties();
    out << '{' << lineEnd;

    for (int i = 0; i < properties.size(); ++i)
    {
        writeSpaces (out, indent + indentStep);
        writeString (out, properties.getName (i).toString());
        out << ": ";
        write (out, properties.getValueAt (i), indent + indentStep);
        out << (i < properties.size() - 1 ? ",\r\n" : lineEnd);
    }
    writeSpaces (out, indent);
    out << '}';
}

void McpJsonWriter::writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c >= 32 && c < 127)
                    out << (char) c;
                else
                    writeEscapedCharacter (out, c);
                break;
        }
    }
    out << '"';
}
} // namespace zavrok
