#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <unistd.h>

namespace DravoTest
{
// Sends everything written to the standard error stream into a file until text() is called or
// the object goes, then restores the stream. One at a time; not for tests that run threads
// writing to stderr.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        capture = std::fopen (file.getFile().getFullPathName().toRawUTF8(), "w");
        if (capture != nullptr)
            ::dup2 (::fileno (capture), STDERR_FILENO);
    }

    ~StandardErrorCapture() { restore(); }

    juce::String text()
    {
        restore();
        return file.getFile().loadFileAsString();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
        if (capture != nullptr)
            std::fclose (capture);
        capture = nullptr;
    }

    juce::TemporaryFile file { ".txt" };
    std::FILE* capture = nullptr;
    int saved = -1;
};
} // namespace DravoTest
