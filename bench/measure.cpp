// Runs a command and reports its wall time, peak resident set size and
// processor time (user and system, all its threads):
//     measure [--stdin FILE] [--stdout FILE] -- COMMAND ARGS...
// prints "SECONDS PEAK_KB EXIT CPU_SECONDS" on stderr's last line. The command's own
// output goes to /dev/null unless --stdout names a file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* pszIn = nullptr;
    const char* pszOut = "/dev/null";
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc) break;
        if (std::strcmp(argv[i], "--stdin") == 0) pszIn = argv[i + 1];
        if (std::strcmp(argv[i], "--stdout") == 0) pszOut = argv[i + 1];
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: measure [--stdin FILE] [--stdout FILE] -- COMMAND ARGS...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (pszIn != nullptr) {
            const int fd = open(pszIn, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0) _exit(127);
        }
        const int fd = open(pszOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    int nStatus = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &nStatus, 0, &usage) != pid) {
        std::perror("measure");
        return 1;
    }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    std::fprintf(stderr, "%.4f %ld %d %.4f\n", dSeconds, usage.ru_maxrss,
                 WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus),
                 seconds(usage.ru_utime) + seconds(usage.ru_stime));
    return 0;
}
