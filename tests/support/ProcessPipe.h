#pragma once

#include <poll.h>
#include <unistd.h>

namespace DravoTest
{
// One byte at a time between a test and the processes it forks.
struct ProcessPipe
{
    int ends[2] { -1, -1 };
    ProcessPipe() { (void) ! ::pipe (ends); }
    ~ProcessPipe()
    {
        ::close (ends[0]);
        ::close (ends[1]);
    }
    ProcessPipe (const ProcessPipe&) = delete;
    ProcessPipe& operator= (const ProcessPipe&) = delete;

    void send (char c) const { (void) ! ::write (ends[1], &c, 1); }
    // 0 when nothing came: the other side died, or hangs (bounded so the suite never does).
    char receive() const
    {
        pollfd p { ends[0], POLLIN, 0 };
        char c = 0;
        return ::poll (&p, 1, 30000) == 1 && ::read (ends[0], &c, 1) == 1 ? c : 0;
    }
    bool hasData() const
    {
        pollfd p { ends[0], POLLIN, 0 };
        return ::poll (&p, 1, 0) == 1;
    }
};
} // namespace DravoTest
