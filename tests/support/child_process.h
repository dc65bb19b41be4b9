// Running a program as a child process with a deadline, or killing it at a chosen moment: the
// damaged-game and kill-mid-write tests run the real `velt` this way.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velt::testing_support {

struct ChildResult {
    bool started = false;
    bool exited = false;  // ended by itself; `code` is its exit status
    int code = -1;
    int signal = 0;         // the signal that ended it (also SIGKILL when the deadline passed)
    bool timedOut = false;  // still running at the deadline, and killed
    bool killedByUs = false;
};

struct ChildOptions {
    std::string stderrFile;                // empty: the child's stderr goes nowhere
    std::vector<std::string> environment;  // NAME=VALUE set in the child
    // A limit on the size of any file the child writes (RLIMIT_FSIZE), as a disk that is full
    // beyond it: writes past it fail with EFBIG. 0: no limit.
    long long fileSizeLimit = 0;
};

// Starts `argv` (argv[0] is the program's path). With `killAfter` the child is sent SIGKILL once
// that much time has passed (if it still runs); otherwise it is killed when `deadline` passes.
inline ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options,
                            std::chrono::milliseconds deadline,
                            std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
    ChildResult result;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        const int err = options.stderrFile.empty() ? devnull
                                                   : ::open(options.stderrFile.c_str(),
                                                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err >= 0 ? err : devnull, 2);
        for (const std::string& e : options.environment) ::putenv(const_cast<char*>(e.c_str()));
        if (options.fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    result.started = true;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const bool killNow = killAfter ? elapsed >= *killAfter : elapsed >= deadline;
        if (killNow) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            if (killAfter) {
                result.killedByUs = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            } else {
                result.timedOut = true;
            }
            break;
        }
        const timespec pause{0, killAfter ? 20'000 : 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace velt::testing_support
