// What the JSON panel ("{}") costs the message thread for a large text: Ctrl+V of the text into
// the panel's field (the field's own paste, with the panel's check of what is pasted), and then
// one typed character with the paint that shows it. Beside each, in the same iterations, the
// yardstick: one parse with JUCE's JSON reader of the largest song as the window shows it (about
// 1.3 MB, as in JsonParseBench; most texts here are no JSON, whose parse would stop at once). The
// counters give the medians and each cost in yardsticks, the figure that stays readable on a busy
// machine. Before the panel bounded its field, Ctrl+V of the 100 KB song took seconds and of the
// largest song on lines most of a minute.
//
// Texts: a song written on one line without a space (what other tools copy), of about 100 KB and
// of the largest song a project holds (both come in written out on lines); the largest song as
// the window shows it (on lines ending in "\r\n"); 1,000 words of 4,096 letters on one line (not
// taken: the cost of saying so); 400 such words on lines (taken, unwrapped); and the most words
// the panel takes: 2 Mi characters of one-letter words, the field's worst case.
// Text measuring talks to the X server: run through tools/with-virtual-display.sh; without
// DISPLAY the benchmarks skip.
#include "bench/BenchDisplay.h"
#include "bench/BenchTiming.h"
#include "bench/BenchmarkHome.h"
#include "bench/LargeSong.h"
#include "views/SongJsonImport.h"
#include "views/SongJsonOverlay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using DravoBench::hasDisplay;
using DravoBench::median;
using DravoBench::millisecondsOf;

// JSON text without white space outside its strings, as minifying tools write it.
juce::String withoutSpaces (const juce::String& json)
{
    juce::MemoryOutputStream out;
    bool inString = false, escaped = false;
    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            escaped = ! escaped && c == '\\';
            inString = escaped || c != '"';
        }
        else if (c == '"')
            inString = true;
        else if (juce::CharacterFunctions::isWhitespace (c))
            continue;
        out.appendUTF8Char (c);
    }
    return out.toUTF8();
}

// The first sections of the largest song, names without spaces, on one line without a space.
juce::String oneLineSong (size_t sections)
{
    auto song = DravoBench::makeLargeSong();
    song.sections.resize (sections);
    for (auto& section : song.sections)
    {
        section.name = section.name.removeCharacters (" ");
        for (auto& pattern : section.sequence.patterns)
            pattern.name = juce::String (pattern.name).removeCharacters (" ").toStdString();
    }
    return withoutSpaces (song.toJson (true));
}

enum TextKind
{
    oneLineSmallSong,
    oneLineLargestSong,
    largestSongOnLines,
    thousandLongWords,
    longWordsOnLines,
    mostWords
};

juce::String longWords (int count, const juce::String& separator)
{
    juce::StringArray words;
    for (int i = 0; i < count; ++i)
        words.add (juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + i % 26)), maxLineCharacters));
    return words.joinIntoString (separator);
}

juce::String benchText (int kind)
{
    switch (kind)
    {
    case oneLineSmallSong:
        return oneLineSong (10);
    case oneLineLargestSong:
        return oneLineSong ((size_t) DravoBench::largeSongSections);
    case largestSongOnLines:
        return DravoBench::makeLargeSong().toJson (true);
    case thousandLongWords:
        return longWords (1000, " ");
    case longWordsOnLines:
        return longWords (400, "\n");
    default:
        break;
    }
    const auto line = juce::String::repeatedString ("a ", maxLineCharacters / 2 - 1) + "a\n";
    auto text = juce::String::repeatedString (line, maxPanelTextCharacters / line.length());
    return text + juce::String::repeatedString ("a", maxPanelTextCharacters - text.length());
}

const char* nameOf (int kind)
{
    static const char* names[] = { "one-line song of ~100 KB",         "largest song on one line",    "largest song on lines",
                                   "1,000 words of 4,096 (not taken)", "400 words of 4,096 on lines", "2 Mi chars of one-letter words" };
    return names[kind];
}

// The panel as the window shows it: full canvas, visible, the focus in its field.
struct ShownPanel
{
    ShownPanel()
    {
        panel.setBounds (0, 0, 960, 518);
        panel.setVisible (true);
    }

    void clear() { panel.setJsonText ({}); }
    void pasteByKey() { panel.jsonEditor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0)); }
    void typeOne() { panel.jsonEditor.keyPressed (juce::KeyPress ('x', {}, 'x')); }
    void paint()
    {
        auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
        benchmark::DoNotOptimize (picture.getPixelData());
    }

    SongJsonOverlay panel;
};

void report (benchmark::State& state, const juce::String& text, const std::vector<double>& pasteMs, const std::vector<double>& typedMs,
             const std::vector<double>& parseMs)
{
    const auto parse = median (parseMs);
    state.counters["textChars"] = text.length();
    state.counters["textKB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
    state.counters["pasteMs"] = median (pasteMs);
    state.counters["typedMs"] = median (typedMs);
    state.counters["songParseMs"] = parse;
    state.counters["pasteInParses"] = parse > 0.0 ? median (pasteMs) / parse : 0.0;
    state.counters["typedInParses"] = parse > 0.0 ? median (typedMs) / parse : 0.0;
    state.SetLabel (nameOf ((int) state.range (0)));
}

// Argument: the text (TextKind).
void pasteIntoTheJsonPanelAndTypeAfterIt (benchmark::State& state)
{
    if (! hasDisplay (state))
        return;
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchmarkHome::instance();

    const auto text = benchText ((int) state.range (0));
    const auto song = benchText (largestSongOnLines);
    juce::SystemClipboard::copyTextToClipboard (text);
    ShownPanel shown;
    std::vector<double> pasteMs, typedMs, parseMs;

    for (auto _ : state)
    {
        state.PauseTiming();
        shown.clear();
        state.ResumeTiming();

        pasteMs.push_back (millisecondsOf ([&] {
            shown.pasteByKey();
            shown.paint();
        }));
        typedMs.push_back (millisecondsOf ([&] {
            shown.typeOne();
            shown.paint();
        }));

        state.PauseTiming();
        parseMs.push_back (millisecondsOf ([&] {
            juce::var value;
            benchmark::DoNotOptimize (juce::JSON::parse (song, value));
        }));
        state.ResumeTiming();
    }

    report (state, text, pasteMs, typedMs, parseMs);
    juce::SystemClipboard::copyTextToClipboard ({});
}
} // namespace

BENCHMARK (pasteIntoTheJsonPanelAndTypeAfterIt)
    ->DenseRange (oneLineSmallSong, mostWords)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3)
    ->UseRealTime();
