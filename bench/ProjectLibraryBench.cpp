// Listing the project library, which opening it and every save do: a folder holding the largest
// project a save can write (the largest song, every name at its 256-byte limit in characters the
// file escapes six bytes each), alone as the yardstick, and beside files no project can be: a
// 60 MB "*.json" above the size cap, never read, and a JSON array just below the cap, read and
// refused. The counters show the largest project's file size beside the cap.
//
// Then a folder of 20 project files just under the 4 MiB cap (the largest project's envelope with
// its song grown by dense numbers), listed as the library lists it on opening and after each save,
// beside one read and parse of one of those files as its yardstick. The list reads every file
// whole ("bytesReadPerList"), so that it shows what a load would find, but checks the song
// without building it: each file should cost well below the yardstick, the 20 of them well below
// 20 times it.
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

constexpr int nearCapFiles = 20;

// A project file of the cap less 4 KB: the largest project with numbers added to its song.
juce::File writeNearCapProject (const juce::File& folder, int index)
{
    static const juce::String text = [] {
        const auto folderOfOne = BenchmarkHome::instance().root.getChildFile ("near-cap-source");
        folderOfOne.createDirectory();
        const auto largest = writeLargestProject (folderOfOne);
        auto envelope = juce::JSON::parse (largest.loadFileAsString());
        auto* project = envelope["project"].getDynamicObject();
        if (project == nullptr)
            return juce::String();
        // Each number takes nine bytes as written ("1000000, "); a few more are dropped until
        // the file fits.
        const auto room = (int) maxProjectFileBytes - 4096 - (int) largest.getSize();
        juce::Array<juce::var> numbers;
        for (int i = 0; i < room / 9; ++i)
            numbers.add (1000000 + i);
        project->setProperty ("padding", numbers);
        while (projectFileText (envelope).getNumBytesAsUTF8() > maxProjectFileBytes - 1024)
        {
            numbers.removeRange (numbers.size() - 1000, 1000);
            project->setProperty ("padding", numbers);
        }
        return projectFileText (envelope);
    }();
    const auto file = folder.getChildFile ("Near cap " + juce::String (index) + ".json");
    file.replaceWithText (text);
    return file;
}

void listLibraryOfProjectsNearTheCap (benchmark::State& state)
{
    const auto folder = BenchmarkHome::instance().root.getChildFile ("library-near-cap");
    folder.createDirectory();
    juce::int64 fileBytes = 0;
    for (int i = 0; i < nearCapFiles; ++i)
        fileBytes = writeNearCapProject (folder, i).getSize();

    size_t listed = 0, readPerList = 0;
    for (auto _ : state)
    {
        const auto before = projectFileBytesRead();
        const auto entries = readProjectList (listProjectFiles (folder));
        readPerList = projectFileBytesRead() - before;
        listed = (size_t) entries.size();
        benchmark::DoNotOptimize (listed);
    }
    state.counters["files"] = (double) listed;
    state.counters["fileBytes"] = (double) fileBytes;
    state.counters["bytesReadPerList"] = (double) readPerList;
}

// The yardstick: one whole read and parse of one of those files.
void parseOneProjectNearTheCap (benchmark::State& state)
{
    const auto folder = BenchmarkHome::instance().root.getChildFile ("library-near-cap-one");
    folder.createDirectory();
    const auto file = writeNearCapProject (folder, 0);
    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        readProjectFileBytes (file, bytes);
        auto root = parseProjectFileForLoading (bytes);
        benchmark::DoNotOptimize (root);
    }
    state.counters["fileBytes"] = (double) file.getSize();
}
} // namespace

BENCHMARK (parseOneProjectNearTheCap)->Unit (benchmark::kMillisecond);
BENCHMARK (listLibraryOfProjectsNearTheCap)->Unit (benchmark::kMillisecond);
BENCHMARK (listProjectLibrary)->ArgName ("withStrays")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
