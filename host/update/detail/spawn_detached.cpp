/*
 * Builds a null-terminated argv with the program as argv[0] and starts it with posix_spawn or
 * posix_spawnp, chosen by lookup. The child gets a new session, an empty signal mask, the listed
 * signals reset to their defaults and stdin from /dev/null; stdout and stderr stay the host's. A
 * detached thread then waits in waitpid so that the child is reaped once it exits.
 */
#include "host/update/detail/spawn_detached.hpp"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace qelva::host::detail {

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                                Lookup lookup) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // A session of its own: closing the host's terminal or ending the host
    // does not take the child with it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Without the reset the child would inherit the host's ignored signals and blocked mask; for
    // example, a host that ignores SIGPIPE would pass that on to the child.
    for (int s : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = 0;
    // search_path resolves a bare name through PATH; exact_path runs the path exactly as given.
    int error = lookup == Lookup::search_path
                    ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) return std::unexpected("could not start " + program + ": " + std::error_code(error, std::generic_category()).message());

    // The thread holds only the pid, retries waitpid only after EINTR and ends when the child is
    // reaped; being detached, it is never joined.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace qelva::host::detail
