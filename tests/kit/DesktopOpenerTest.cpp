// Links and folders reach the desktop's opener as one argument each, never through a shell, and
// only addresses the kit may offer are opened at all.
#include "kit/platform/DesktopOpener.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Replaces PATH for its own scope and puts the saved value back when it ends, so one test's fake
// opener does not reach the next.
struct ScopedPath
{
    explicit ScopedPath (const juce::String& value) : saved (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        ::setenv ("PATH", value.toRawUTF8(), 1);
    }
    ~ScopedPath() { ::setenv ("PATH", saved.toRawUTF8(), 1); }
    juce::String saved;
};

// Waits for the detached opener's file, which it renames into place whole; bounded only so a
// broken launch cannot hang.
juce::StringArray linesOnceWritten (const juce::File& file)
{
    // The wait is counted in milliseconds, 10 at a time, so it gives up after about 30 seconds and
    // reads whatever is there.
    for (int waited = 0; waited < 30000 && ! file.existsAsFile(); waited += 10)
        juce::Thread::sleep (10);
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // The script ends every argument with a newline, which leaves an empty last line; dropping
    // only empty lines (false keeps lines of blanks) makes the count equal the number of
    // arguments.
    lines.removeEmptyStrings (false);
    return lines;
}
} // namespace

TEST (DesktopOpener, TheOpenerGetsTheAddressAsOneArgumentWithoutAShell)
{
    DravoTest::TemporaryHome home;
    const auto bin = home.folder().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto record = home.folder().getChildFile ("opened.txt");
    const auto marker = home.folder().getChildFile ("pwned");
    // Named xdg-open so it takes the place of the real opener that the launch looks up on PATH.
    const auto fake = bin.getChildFile ("xdg-open");
    // Writes each argument on a line of its own, then renames the file into place in one step.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName()
                                           + ".part\"\nmv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    // Owner-only execute permission is enough for the launch to run the script.
    ASSERT_EQ (::chmod (fake.getFullPathName().toRawUTF8(), 0700), 0);
    // The fake's folder comes first; the system folders stay after it so the script's mv is still
    // found.
    ScopedPath path (bin.getFullPathName() + ":/usr/bin:/bin");

    const struct
    {
        const char* what;
        std::function<bool()> open;
        juce::String expected;
    } cases[] = {
        { "a link with shell syntax",
          [&] { return zavrok::platform::openAddress ("https://zavrok.invalid/a?$(touch$IFS" + marker.getFullPathName() + ")&b=1"); },
          "https://zavrok.invalid/a?$(touch$IFS" + marker.getFullPathName() + ")&b=1" },
        { "a folder with blanks and quotes",
          [&] {
              const auto folder = home.folder().getChildFile ("My \"kits\" $(id)");
              folder.createDirectory();
              return zavrok::platform::openFolder (folder);
          },
          home.folder().getChildFile ("My \"kits\" $(id)").getFullPathName() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removed so the wait sees the record of this case and not one left by the case before.
        record.deleteFile();
        ASSERT_TRUE (c.open());
        const auto lines = linesOnceWritten (record);
        // Exactly one line means the address arrived as one argument; splitting at blanks or
        // quotes would give more.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("|");
        EXPECT_EQ (lines[0], c.expected);
    }
    // In a shell, $(touch$IFS...) would have created the marker file, with $IFS expanding to a
    // blank.
    EXPECT_FALSE (marker.exists()) << "nothing in the text ran";
}

TEST (DesktopOpener, OnlyAddressesTheKitMayOfferAreOpened)
{
    juce::StringArray launched;
    // Takes the place of the real launch for this scope, recording each argument list joined by
    // "|" and reporting success.
    zavrok::platform::ScopedDesktopLauncher recorder ([&] (const juce::StringArray& args) {
        launched.add (args.joinIntoString ("|"));
        return true;
    });

    const struct
    {
        const char* address;
        bool opened;
    } cases[] = {
        { "https://zavrok.invalid/terms/", true },
        { "http://127.0.0.1:8080/update", true },
        { "http://zavrok.invalid/terms/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://zavrok.invalid/a b", false },
        { "https://zavrok.invalid/\"quoted\"", false },
        { "--help", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        launched.clear();
        EXPECT_EQ (zavrok::platform::openAddress (c.address), c.opened);
        // A refused address never reaches the launcher, and an accepted one reaches it once.
        EXPECT_EQ (launched.size(), c.opened ? 1 : 0);
        if (c.opened)
        {
            EXPECT_EQ (launched[0], juce::String ("xdg-open|") + c.address);
        }
    }

    launched.clear();
    // A folder that does not exist is refused before anything is launched.
    EXPECT_FALSE (zavrok::platform::openFolder (juce::File ("/no/such/folder/here")));
    EXPECT_TRUE (launched.isEmpty());
}

TEST (DesktopOpener, AnOpenerThatCannotStartIsReportedNotRun)
{
    DravoTest::TemporaryHome home;
    // PATH holds only the empty temporary folder, so no opener can be found.
    ScopedPath path (home.folder().getFullPathName());
    EXPECT_FALSE (zavrok::platform::launchDetached ({ "xdg-open", "https://zavrok.invalid/" })) << "none on PATH";

    const auto broken = home.folder().getChildFile ("xdg-open");
    // The script names an interpreter that does not exist, so starting it fails even though the
    // file is there and executable.
    ASSERT_TRUE (broken.replaceWithText ("#!/no/such/interpreter\n", false, false, "\n"));
    ASSERT_EQ (::chmod (broken.getFullPathName().toRawUTF8(), 0700), 0);
    EXPECT_FALSE (zavrok::platform::launchDetached ({ "xdg-open", "https://zavrok.invalid/" })) << "its exec fails";
    // An empty argument list has nothing to run and is refused.
    EXPECT_FALSE (zavrok::platform::launchDetached ({}));
}
