#pragma once

#include <functional>

namespace DravoTest
{
enum class LimitedRun
{
    succeeded,
    failed,
    crashed, // the child ended by a signal or an unexpected exit code
    couldNotLimit // fork or setrlimit failed: the work did not run
};

// Runs the work in a forked child whose files cannot grow beyond limitBytes (RLIMIT_FSIZE, with
// SIGXFSZ ignored, so that a write past the limit fails with EFBIG instead of killing it), and
// reports whether it returned true. The limit never reaches the test process itself. The work
// must not rely on other threads.
LimitedRun runWithFileSizeLimit (long limitBytes, const std::function<bool()>& work);
} // namespace DravoTest
