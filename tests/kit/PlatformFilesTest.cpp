#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/StaleTemporaryFiles.h"
#include "kit/platform/UserDataFolder.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/ProcessPipe.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zavrok::platform;

namespace
{
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}

struct ScopedEnvironment
{
    ScopedEnvironment (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old, hadValue = true;
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }
    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    std::string previous;
    bool hadValue = false;
};
} // namespace

TEST (UserDataFolder, FollowsXdgThenHomeAndRefusesRelativeOrMissingBases)
{
    DravoTest::TemporaryHome home;
    EXPECT_EQ (userApplicationDataFolder(), home.configFolder());

    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", "relative/path");
        EXPECT_EQ (userApplicationDataFolder(), home.folder().getChildFile (".config"));
    }
    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", nullptr);
        ScopedEnvironment noHome ("HOME", nullptr);
        EXPECT_EQ (userApplicationDataFolder(), juce::File());
        EXPECT_TRUE (createOwnerOnlyFolders (userApplicationDataFolder(), juce::File ("/ZAVROK/Dravo")).failed());
    }
}

TEST (UserDataFolder, CreatesOwnerOnlyFoldersAndFollowsLinksToFolders)
{
    DravoTest::TemporaryHome home;
    const auto base = userApplicationDataFolder();
    const auto profiles = base.getChildFile ("ZAVROK/Dravo/profiles");

    ASSERT_TRUE (createOwnerOnlyFolders (base, profiles).wasOk());
    EXPECT_EQ (modeOf (base.getChildFile ("ZAVROK")), 0700u);
    EXPECT_EQ (modeOf (base.getChildFile ("ZAVROK/Dravo")), 0700u);
    EXPECT_EQ (modeOf (profiles), 0700u);

    // A link to a folder on the way (a synced folder) is followed; links that lead nowhere or to a
    // file, and files, stop the walk without creating anything behind them.
    const auto elsewhere = home.folder().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (base.getChildFile ("ZAVROK/MCP"), false));
    EXPECT_TRUE (createOwnerOnlyFolders (base, base.getChildFile ("ZAVROK/MCP/bridge")).wasOk());
    EXPECT_TRUE (elsewhere.getChildFile ("bridge").isDirectory());
    EXPECT_EQ (modeOf (elsewhere.getChildFile ("bridge")), 0700u);
    EXPECT_TRUE (isSymbolicLink (base.getChildFile ("ZAVROK/MCP")));

    const auto aFile = home.folder().getChildFile ("a-file");
    aFile.replaceWithText ("x");
    ASSERT_TRUE (home.folder().getChildFile ("nowhere").createSymbolicLink (base.getChildFile ("ZAVROK/dangling"), false));
    ASSERT_TRUE (aFile.createSymbolicLink (base.getChildFile ("ZAVROK/to-file"), false));
    ASSERT_TRUE (base.getChildFile ("ZAVROK/plain").replaceWithText ("x"));
    for (const char* blocked : { "dangling", "to-file", "plain" })
        EXPECT_TRUE (createOwnerOnlyFolders (base, base.getChildFile ("ZAVROK").getChildFile (blocked).getChildFile ("inner")).failed())
            << blocked;
    EXPECT_FALSE (home.folder().getChildFile ("nowhere").exists());
    EXPECT_TRUE (aFile.existsAsFile());

    const auto file = home.folder().getChildFile ("readonly.txt");
    file.replaceWithText ("x");
    ::chmod (file.getFullPathName().toRawUTF8(), 0400);
    ASSERT_TRUE (makeWritableByOwner (file));
    EXPECT_EQ (modeOf (file), 0600u);
}

TEST (AtomicFileWriter, ReplacesWholeFilesAndLeavesNoTemporaries)
{
    DravoTest::TemporaryHome home;
    const auto target = home.folder().getChildFile ("profile.json");

    const juce::String small ("{\"id\":\"a\"}"), large = juce::String::repeatedString ("0123456789", 100000);
    ASSERT_TRUE (replaceFileAtomically (target, small).wasOk());
    EXPECT_EQ (target.loadFileAsString(), small);
    EXPECT_EQ (modeOf (target), 0600u);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };
    std::thread reader ([&] {
        while (! done.load())
        {
            juce::MemoryBlock bytes;
            if (readFileCapped (target, 2000000, bytes) != ReadOutcome::ok)
            {
                ++torn;
                continue;
            }
            const auto text = bytes.toString();
            if (text != small && text != large)
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (replaceFileAtomically (target, i % 2 == 0 ? large : small).wasOk());
    while (reads.load() < 10)
        std::this_thread::yield();
    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (home.folder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    EXPECT_TRUE (replaceFileAtomically (home.folder().getChildFile ("missing/x.json"), small).failed());
    EXPECT_TRUE (replaceFileAtomically (home.folder(), small).failed());
}

namespace
{
// Everything in the folder, hidden files included, by name.
juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (entry.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (AtomicFileWriter, AFailedWriteOrRenameLeavesTheTargetAndNoTemporaryFile)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("profiles");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("kit.json");
    const juce::String previous ("{\"id\":\"previous\"}");
    ASSERT_TRUE (replaceFileAtomically (target, previous).wasOk());

    // Write error: the temporary file exists but cannot grow past 8 bytes.
    const auto larger = juce::String::repeatedString ("new content ", 100);
    EXPECT_EQ (DravoTest::runWithFileSizeLimit (8, [&] { return replaceFileAtomically (target, larger).wasOk(); }),
               DravoTest::LimitedRun::failed);
    EXPECT_EQ (target.loadFileAsString(), previous);
    EXPECT_EQ (entriesOf (folder), juce::StringArray ("kit.json"));

    // Rename error: the target turns into a folder that is not empty after the content is staged.
    const auto other = folder.getChildFile ("other.json");
    {
        StagedFileReplacement staged (other);
        ASSERT_TRUE (staged.getStatus().wasOk());
        ASSERT_TRUE (staged.write (larger.toRawUTF8(), larger.getNumBytesAsUTF8()).wasOk());
        EXPECT_TRUE (staged.getTemporaryFile().existsAsFile());
        ASSERT_TRUE (other.getChildFile ("inside.txt").create().wasOk());
        EXPECT_TRUE (staged.commit().failed());
        EXPECT_EQ (entriesOf (folder), juce::StringArray ("kit.json", "other.json"));
    }
    EXPECT_TRUE (other.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (entriesOf (folder), juce::StringArray ("kit.json", "other.json"));

    // Staged and never committed: the target stays, the temporary file goes.
    {
        StagedFileReplacement abandoned (target);
        ASSERT_TRUE (abandoned.write (larger.toRawUTF8(), larger.getNumBytesAsUTF8()).wasOk());
    }
    EXPECT_EQ (target.loadFileAsString(), previous);
    EXPECT_EQ (entriesOf (folder), juce::StringArray ("kit.json", "other.json"));
}

// The file system takes names of up to 255 bytes; the temporary name beside the target is short
// and of one length, so that every such name can be replaced.
TEST (AtomicFileWriter, EveryNameTheFileSystemTakesCanBeReplaced)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("names");
    ASSERT_TRUE (folder.createDirectory());
    const juce::String cjk = juce::CharPointer_UTF8 ("\xe6\xad\x8c");
    const juce::String names[] = { juce::String::repeatedString ("n", 255), juce::String::repeatedString (cjk, 85),
                                   juce::String::repeatedString (cjk, 80) + ".json", juce::String::repeatedString ("n", 254), "n" };
    for (const auto& name : names)
    {
        SCOPED_TRACE (juce::String (name.getNumBytesAsUTF8()) + " bytes");
        const auto target = folder.getChildFile (name);
        ASSERT_TRUE (replaceFileAtomically (target, juce::String ("first")).wasOk());
        ASSERT_TRUE (replaceFileAtomically (target, juce::String ("second")).wasOk());
        EXPECT_EQ (target.loadFileAsString(), "second");
        EXPECT_EQ (entriesOf (folder).joinIntoString ("/"), name) << "no temporary file is left";
        ASSERT_TRUE (target.deleteFile());
    }

    StagedFileReplacement staged (folder.getChildFile (names[0]));
    ASSERT_TRUE (staged.getStatus().wasOk());
    EXPECT_TRUE (isStagedTemporaryName (staged.getTemporaryFile().getFileName())) << staged.getTemporaryFile().getFileName();
    EXPECT_LE (staged.getTemporaryFile().getFileName().length(), 32);
}

TEST (AtomicFileWriter, TemporaryNamesOfThisAndEarlierVersionsAreKnownAndNothingElse)
{
    const std::pair<const char*, bool> cases[] = {
        { ".zavrok-0123456789abcdef.tmp", true },
        { ".profile.json.0123456789abcdef0123456789abcdef.tmp", true }, // the form earlier versions wrote
        { ".a.0123456789abcdef0123456789abcdef.tmp", true },
        { ".zavrok-0123456789ABCDEF.tmp", false },
        { ".zavrok-0123456789abcde.tmp", false },
        { ".zavrok-0123456789abcdef0.tmp", false },
        { "zavrok-0123456789abcdef.tmp", false },
        { ".zavrok-0123456789abcdef.json", false },
        { "..0123456789abcdef0123456789abcdef.tmp", false }, // no target name
        { ".profile.json.0123456789abcdef0123456789abcde.tmp", false },
        { ".profile.json-0123456789abcdef0123456789abcdef.tmp", false },
        { "profile.json.0123456789abcdef0123456789abcdef.tmp", false },
        { ".profile.json.0123456789abcdef0123456789abcdeg.tmp", false },
        { "profile.json", false },
        { ".tmp", false },
        { "", false },
    };
    for (const auto& [name, known] : cases)
        EXPECT_EQ (isStagedTemporaryName (name), known) << name;
}

// What killed writers leave: our temporary files older than the cutoff go, nothing else does.
TEST (StaleTemporaryFiles, RemovesOnlyOurOldTemporaryFilesAndFollowsNoLink)
{
    DravoTest::TemporaryHome home;
    const auto root = home.folder().getChildFile ("ZAVROK");
    const auto outside = home.folder().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());

    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2.0);
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    const juce::String newForm = ".zavrok-0123456789abcdef.tmp", oldForm = ".p.json.0123456789abcdef0123456789abcdef.tmp";

    struct Entry
    {
        juce::String path; // below root
        bool stale;
        bool removed;
    };
    const Entry entries[] = {
        { "Dravo/profiles/" + oldForm, true, true },
        { "Dravo/profiles/" + newForm, true, true },
        { "MCP/bridge/v1/instances/dead/requests/" + newForm, true, true },
        { "Dravo/profiles/.zavrok-fedcba9876543210.tmp", false, false }, // a writer may be at work
        { "Dravo/profiles/p.json", true, false },
        { "Dravo/profiles/.p.json.tmp", true, false },
        { "Dravo/notes.tmp", true, false },
        { "a/b/c/d/e/f/g/" + newForm, true, false }, // deeper than the walk goes
    };
    for (const auto& e : entries)
    {
        const auto file = root.getChildFile (e.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));
        if (e.stale)
        {
            ASSERT_TRUE (file.setLastModificationTime (old));
        }
    }

    // A folder of that name, and links of that name to a file and into a folder outside.
    const auto outsideFile = outside.getChildFile (newForm);
    ASSERT_TRUE (outsideFile.replaceWithText ("theirs"));
    ASSERT_TRUE (outsideFile.setLastModificationTime (old));
    ASSERT_TRUE (root.getChildFile ("Dravo/.zavrok-00000000000000aa.tmp").createDirectory());
    ASSERT_EQ (::symlink (outsideFile.getFullPathName().toRawUTF8(),
                          root.getChildFile ("Dravo/.zavrok-00000000000000bb.tmp").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("Dravo/linked").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (removeStaleTemporaryFiles (root, cutoff), 3);
    for (const auto& e : entries)
        EXPECT_EQ (root.getChildFile (e.path).existsAsFile(), ! e.removed) << e.path;
    EXPECT_TRUE (root.getChildFile ("Dravo/.zavrok-00000000000000aa.tmp").isDirectory());
    EXPECT_TRUE (isSymbolicLink (root.getChildFile ("Dravo/.zavrok-00000000000000bb.tmp")));
    EXPECT_EQ (outsideFile.loadFileAsString(), "theirs");

    // The folder itself must not be a link either.
    const auto linkedRoot = home.folder().getChildFile ("linked-root");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), linkedRoot.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (removeStaleTemporaryFiles (linkedRoot, cutoff), 0);
    EXPECT_TRUE (outsideFile.existsAsFile());
    EXPECT_EQ (removeStaleTemporaryFiles (home.folder().getChildFile ("missing"), cutoff), 0);
}

TEST (AtomicFileWriter, ReplacesOnlyPlainFiles)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto elsewhere = home.folder().getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("keep"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("link.mid"), false));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.mid").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("folder.mid").createDirectory());

    for (const char* name : { "link.mid", "pipe.mid", "folder.mid" })
        EXPECT_TRUE (replaceFileAtomically (folder.getChildFile (name), juce::String ("new")).failed()) << name;
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep");
    EXPECT_TRUE (isSymbolicLink (folder.getChildFile ("link.mid")));
    EXPECT_EQ (entriesOf (folder), juce::StringArray ("folder.mid", "link.mid", "pipe.mid"));
}

TEST (AtomicFileWriter, UsualModeKeepsTheModeOfTheFileItReplaces)
{
    DravoTest::TemporaryHome home;
    const auto target = home.folder().getChildFile ("clip.mid");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    ASSERT_TRUE (replaceFileAtomically (target, "new", 3, NewFileMode::likeTheUsers).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (target), 0640u);

    ASSERT_TRUE (replaceFileAtomically (target, "owner", 5).wasOk());
    EXPECT_EQ (modeOf (target), 0600u);
}

TEST (FileReading, CapsSizesAndRefusesLinksAndFolders)
{
    DravoTest::TemporaryHome home;
    const auto file = home.folder().getChildFile ("data.json");
    file.replaceWithText (juce::String::repeatedString ("x", 100));

    juce::MemoryBlock bytes;
    EXPECT_EQ (readFileCapped (file, 100, bytes), ReadOutcome::ok);
    EXPECT_EQ (bytes.getSize(), 100u);
    EXPECT_EQ (readFileCapped (file, 99, bytes), ReadOutcome::tooLarge);
    EXPECT_EQ (bytes.getSize(), 0u);

    const auto link = home.folder().getChildFile ("link.json");
    ASSERT_TRUE (file.createSymbolicLink (link, false));
    EXPECT_EQ (readFileCapped (link, 1000, bytes), ReadOutcome::missing);
    EXPECT_EQ (readFileCapped (link, 1000, bytes, false), ReadOutcome::ok);
    EXPECT_EQ (readFileCapped (home.folder(), 1000, bytes), ReadOutcome::missing);
    EXPECT_EQ (readFileCapped (home.folder().getChildFile ("none"), 1000, bytes), ReadOutcome::missing);

    ::mkfifo (home.folder().getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (readFileCapped (home.folder().getChildFile ("fifo"), 1000, bytes), ReadOutcome::missing);
}

TEST (FileReading, TextSkipsOneByteOrderMarkAndKeepsTheCapAndTheUtf8Check)
{
    DravoTest::TemporaryHome home;
    const std::string mark ("\xef\xbb\xbf");
    const struct
    {
        const char* what;
        std::string bytes;
        size_t cap;
        ReadOutcome outcome;
        const char* expectedUtf8;
    } cases[] {
        { "plain", "{\"a\":1}", 100, ReadOutcome::ok, "{\"a\":1}" },
        { "with a mark", mark + "{\"a\":1}", 100, ReadOutcome::ok, "{\"a\":1}" },
        { "only a mark", mark, 100, ReadOutcome::ok, "" },
        { "two marks: the second is text", mark + mark + "x", 100, ReadOutcome::ok, "\xef\xbb\xbfx" },
        { "a mark cut short", "\xef\xbbx", 100, ReadOutcome::ok, "\xef\xbf\xbd\xef\xbf\xbdx" },
        { "a mark not at the start", "x" + mark, 100, ReadOutcome::ok, "x\xef\xbb\xbf" },
        { "invalid UTF-8 after a mark", mark + "\xff{\"caf\xe9\":1}", 100, ReadOutcome::ok, "\xef\xbf\xbd{\"caf\xef\xbf\xbd\":1}" },
        { "the mark counts against the cap", mark + std::string (97, 'x'), 100, ReadOutcome::ok, nullptr },
        { "one byte over the cap with the mark", mark + std::string (98, 'x'), 100, ReadOutcome::tooLarge, "" },
    };

    const auto file = home.folder().getChildFile ("text.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        juce::String text ("stale");
        EXPECT_EQ (readTextFileCapped (file, c.cap, text), c.outcome);
        if (c.expectedUtf8 != nullptr)
            EXPECT_EQ (text.toStdString(), std::string (c.expectedUtf8));
        else
            EXPECT_EQ (text.toStdString(), c.bytes.substr (mark.size()));
    }

    const auto link = home.folder().getChildFile ("link.json");
    ASSERT_TRUE (file.createSymbolicLink (link, false));
    juce::String text;
    EXPECT_EQ (readTextFileCapped (link, 1000, text), ReadOutcome::missing);
    EXPECT_EQ (readTextFileCapped (link, 1000, text, false), ReadOutcome::ok);
}

TEST (NamedLock, ExcludesThreadsAndProcesses)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-device-profile-store-v1";

    // Threads of one process: the counter is only ever touched by one holder at a time.
    int inside = 0, overlaps = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < 200; ++i)
            {
                ScopedNamedLock lock (name);
                ASSERT_TRUE (lock.isLocked());
                if (++inside != 1)
                    ++overlaps;
                std::this_thread::yield();
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (overlaps, 0);

    const auto lockFile = NamedLock::lockFileFor (name);
    EXPECT_EQ (lockFile.getParentDirectory(), home.configFolder().getChildFile ("ZAVROK"));
    EXPECT_EQ (modeOf (lockFile), 0600u);

    // Another process holding the lock keeps this one out until it lets go.
    int toParent[2], toChild[2];
    ASSERT_EQ (::pipe (toParent), 0);
    ASSERT_EQ (::pipe (toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        NamedLock lock (name);
        const char ok = lock.enter() ? 'y' : 'n';
        (void) ! ::write (toParent[1], &ok, 1);
        char go;
        (void) ! ::read (toChild[0], &go, 1);
        lock.exit();
        ::_exit (0);
    }

    char held = 0;
    ASSERT_EQ (::read (toParent[0], &held, 1), 1);
    ASSERT_EQ (held, 'y');
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR);
    EXPECT_NE (::flock (fd, LOCK_EX | LOCK_NB), 0) << "the child's lock must exclude us";
    const char go = 'g';
    ASSERT_EQ (::write (toChild[1], &go, 1), 1);
    int status = 0;
    ::waitpid (child, &status, 0);
    EXPECT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    ::close (fd);
}

namespace
{
// A forked child that is killed and reaped if the test ends before it does.
struct ChildProcess
{
    pid_t pid = -1;
    ~ChildProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }
    int wait()
    {
        int status = -1;
        ::waitpid (pid, &status, 0);
        pid = -1;
        return status;
    }
};

using Pipe = DravoTest::ProcessPipe;

struct Entry
{
    bool entered = false, busy = false;
};

Entry enterOnce (const juce::String& name)
{
    NamedLock lock (name);
    const bool entered = lock.enter();
    return { entered, lock.isBusy() };
}
} // namespace

// A process that holds the lock and lets go while a second one waits: the second gets in. Both go
// through NamedLock, so a lock that only keeps threads of one process apart would let the second
// in at once.
TEST (NamedLock, ASecondProcessEntersOnceTheFirstLetsGoWithinTheWait)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-device-profile-store-v1";
    DravoTest::LockHeldElsewhere holder (name);
    ASSERT_TRUE (holder.isHolding());

    // Far beyond the time the holder is kept, so that the contender waits rather than gives up.
    DravoTest::ShortLockWait longWait (std::chrono::minutes (10));
    Pipe contenderStarted, contenderEntered;
    ChildProcess contender;
    contender.pid = ::fork();
    ASSERT_GE (contender.pid, 0);
    if (contender.pid == 0)
    {
        contenderStarted.send ('s');
        const auto entry = enterOnce (name);
        contenderEntered.send (entry.entered ? 'y' : (entry.busy ? 'b' : 'n'));
        ::_exit (0);
    }

    ASSERT_EQ (contenderStarted.receive(), 's');
    EXPECT_FALSE (contenderEntered.hasData()) << "the second process entered while the first held the lock";
    holder.release();
    EXPECT_EQ (contenderEntered.receive(), 'y') << "the second process enters once the first has left";
    EXPECT_EQ (contender.wait(), 0);
}

namespace
{
// Another instance that enters the lock again and again, as a host's worker writing in a loop
// does: it never keeps the lock for long (20 ms each time), but lets it go and takes it again at
// once, in a thread of this process or in a forked process. It stops when the object goes (bounded
// to 30 s, so that a waiter that never gets in fails the test instead of hanging).
class HolderTakingItAgainAndAgain
{
public:
    HolderTakingItAgainAndAgain (const juce::String& lockName, bool anotherProcess) : name (lockName), inAnotherProcess (anotherProcess)
    {
        if (! inAnotherProcess)
        {
            thread = std::thread ([this] { holdAgainAndAgain ([this] { return stop.load(); }); });
        }
        else
        {
            child.pid = ::fork();
            if (child.pid == 0)
            {
                holdAgainAndAgain ([this] { return toChild.hasData(); });
                ::_exit (0);
            }
        }
        started = fromHolder.receive() == 'h';
    }

    ~HolderTakingItAgainAndAgain()
    {
        stop = true;
        toChild.send ('s');
        if (thread.joinable())
            thread.join();
        if (child.pid > 0)
            child.wait();
    }

    // True once it has held the lock for the first time.
    bool isRunning() const { return started; }

private:
    void holdAgainAndAgain (const std::function<bool()>& stopped)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        bool told = false;
        while (! stopped() && std::chrono::steady_clock::now() < end)
        {
            NamedLock lock (name);
            if (! lock.enter())
                continue;
            if (! told)
                fromHolder.send ('h');
            told = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    juce::String name;
    const bool inAnotherProcess;
    Pipe fromHolder, toChild;
    std::atomic<bool> stop { false };
    std::thread thread;
    ChildProcess child;
    bool started = false;
};
} // namespace

// A healthy holder that lets go and enters again at once, in another thread or another process,
// never keeps a waiter out: each entry gets in, although no single holding lasts as long as the
// wait.
TEST (NamedLock, AHolderThatEntersAgainAndAgainCannotStarveAWaiter)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-user-patterns-v1";
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (500));
    for (const bool inAnotherProcess : { false, true })
    {
        SCOPED_TRACE (inAnotherProcess ? "another process" : "another thread");
        HolderTakingItAgainAndAgain holder (name, inAnotherProcess);
        ASSERT_TRUE (holder.isRunning());

        int busy = 0;
        for (int i = 0; i < 10; ++i)
        {
            const auto entry = enterOnce (name);
            EXPECT_TRUE (entry.entered) << "entry " << i;
            busy += entry.busy ? 1 : 0;
        }
        EXPECT_EQ (busy, 0);
    }
}

// A stopped or hung instance in another host keeps the lock: entering gives up after the bounded
// wait and says the lock is busy; later entries give up at once while that same holder keeps it
// (several calls in a row must not add their waits up). Once another holder has the lock, entries
// wait for it again, also behind a holder that lets go and enters again at once.
TEST (NamedLock, GivesUpOnAHolderThatKeepsItAndAtOnceWhileThatHolderStillKeepsIt)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-user-patterns-v1";
    DravoTest::LockHeldElsewhere stuck (name);
    ASSERT_TRUE (stuck.isHolding());
    const std::function<Entry()> enter = [&name] { return enterOnce (name); };

    {
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        const auto first = DravoTest::finishesWhileHeld (stuck, enter);
        ASSERT_TRUE (first.has_value()) << "entering waited for the other process without a limit";
        EXPECT_FALSE (first->entered);
        EXPECT_TRUE (first->busy);
    }

    // A wait far beyond the bound of finishesWhileHeld: only a single try ends in time.
    {
        DravoTest::ShortLockWait longWait (std::chrono::minutes (10));
        const auto again = DravoTest::finishesWhileHeld (stuck, enter);
        ASSERT_TRUE (again.has_value()) << "a lock found stuck was waited for again";
        EXPECT_FALSE (again->entered);
        EXPECT_TRUE (again->busy);
    }

    stuck.release();
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (500));
    HolderTakingItAgainAndAgain healthy (name, true);
    ASSERT_TRUE (healthy.isRunning());
    for (int i = 0; i < 5; ++i)
    {
        const auto afterRelease = enterOnce (name);
        EXPECT_TRUE (afterRelease.entered) << "entry " << i;
        EXPECT_FALSE (afterRelease.busy) << "entry " << i;
    }
}

// The process-wide part is bounded too: another thread of this process that keeps the lock (a
// worker thread waiting for another process, say) holds the caller no longer than the wait.
TEST (NamedLock, GivesUpOnAThreadOfThisProcessThatKeepsIt)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-test-threads";
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, mayLeave = false;
    std::thread holder ([&] {
        NamedLock lock (name);
        const bool entered = lock.enter();
        std::unique_lock<std::mutex> guard (mutex);
        held = entered;
        changed.notify_all();
        // Bounded so that a caller that waits without a limit gets in and fails the test.
        changed.wait_for (guard, std::chrono::seconds (30), [&] { return mayLeave; });
    });

    {
        std::unique_lock<std::mutex> guard (mutex);
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (30), [&] { return held; }));
    }
    const auto whileHeld = enterOnce (name);
    {
        const std::lock_guard<std::mutex> guard (mutex);
        mayLeave = true;
        changed.notify_all();
    }
    holder.join();

    EXPECT_FALSE (whileHeld.entered);
    EXPECT_TRUE (whileHeld.busy);
    EXPECT_TRUE (enterOnce (name).entered) << "the thread has let go";
}

TEST (NamedLock, FailsWithoutAPerUserFolder)
{
    DravoTest::TemporaryHome home;
    ScopedEnvironment xdg ("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment noHome ("HOME", nullptr);
    NamedLock lock ("zavrok-test");
    EXPECT_FALSE (lock.enter());
    EXPECT_FALSE (lock.isBusy()) << "no holder kept it: the lock could not be made";
}
