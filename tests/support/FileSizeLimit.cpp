/*
 * Forks a child that lowers only its own soft file-size limit, runs the work there and exits with
 * a code the parent maps back to a LimitedRun.
 */
#include "tests/support/FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace DravoTest
{
namespace
{
// The child's exit codes; any other code is reported as crashed.
constexpr int succeededCode = 0, failedCode = 1, couldNotLimitCode = 2;
}

LimitedRun runWithFileSizeLimit (long limitBytes, const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return LimitedRun::couldNotLimit;

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit {};
        if (::getrlimit (RLIMIT_FSIZE, &limit) != 0)
            ::_exit (couldNotLimitCode);
        // Only the soft limit changes; setrlimit fails if limitBytes is above the hard limit.
        limit.rlim_cur = (rlim_t) limitBytes;
        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
            ::_exit (couldNotLimitCode);
        ::_exit (work() ? succeededCode : failedCode);
    }

    int status = 0;
    // Retried while a signal interrupts the wait.
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return LimitedRun::couldNotLimit;

    // A child ended by a signal counts as crashed.
    if (! WIFEXITED (status))
        return LimitedRun::crashed;
    switch (WEXITSTATUS (status))
    {
    case succeededCode:
        return LimitedRun::succeeded;
    case failedCode:
        return LimitedRun::failed;
    case couldNotLimitCode:
        return LimitedRun::couldNotLimit;
    default:
        return LimitedRun::crashed;
    }
}
} // namespace DravoTest
