// Listing the project library, which opening it and every save do: a folder holding the largest
// project a save can write (the largest song, every name at its 256-byte limit in characters the
// file escapes six bytes each), alone as the yardstick, and beside files no project can be: a
// 60 MB "*.json" above the size cap, never read, and a JSON array just below the cap, read and
// refused. The counters show the largest project's file size beside the cap.
#include "bench/BenchmarkHome.h"
#include "bench/LargeSong.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "views/ProjectFiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{
// 256 bytes of a control character, which the JSON writer escapes as six: the longest text a name
// of the portable project can become in the file.
juce::String longestEscapedName() { return juce::String::repeatedString (juce::String::charToString (1), 256); }

juce::File writeLargestProject (const juce::File& folder)
{
    auto song = DravoBench::makeLargeSong();
    for (auto& section : song.sections)
    {
        section.name = longestEscapedName();
        for (auto& pattern : section.sequence.patterns)
            pattern.name = longestEscapedName().toStdString();
    }
    DravoAudioProcessor processor;
    processor.liveModel.setSectionedProject (song);
    const auto project = processor.exportPortableProject();
    const auto file = folder.getChildFile ("Largest.json");
    if (DravoAudioProcessor::validatePortableProject (project).failed()
        || writeProjectFile (file,
                             writeProjectEnvelope (
                                 makeProjectId(), longestEscapedName(),
                                 juce::String::repeatedString (juce::String::charToString (1), (int) maxProjectDescriptionBytes), project))
               .failed())
        return {};
    return file;
}

void listProjectLibrary (benchmark::State& state)
{
    const bool withStrays = state.range (0) != 0;
    const auto folder = BenchmarkHome::instance().root.getChildFile (withStrays ? "library-strays" : "library-plain");
    folder.createDirectory();
    const auto largest = writeLargestProject (folder);
    if (largest == juce::File())
    {
        state.SkipWithError ("the largest project was not written");
        return;
    }
    if (withStrays)
    {
        const auto stray = folder.getChildFile ("stray.json");
        stray.create();
        std::filesystem::resize_file (stray.getFullPathName().toStdString(), 60 * 1024 * 1024);
        juce::MemoryOutputStream belowCap;
        belowCap << "[0";
        while (belowCap.getDataSize() + 3 < maxProjectFileBytes)
            belowCap << ",0";
        belowCap << "]";
        folder.getChildFile ("array.json").replaceWithData (belowCap.getData(), belowCap.getDataSize());
    }

    size_t listed = 0;
    for (auto _ : state)
    {
        const auto entries = readProjectList (listProjectFiles (folder));
        listed = (size_t) entries.size();
        benchmark::DoNotOptimize (listed);
    }
    state.counters["files"] = (double) listed;
    state.counters["largestProjectBytes"] = (double) largest.getSize();
    state.counters["capBytes"] = (double) maxProjectFileBytes;
}
} // namespace

BENCHMARK (listProjectLibrary)->ArgName ("withStrays")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
