// kvrtestenv: runs one test program in a private world: a fresh temporary HOME, XDG folders,
// runtime folder and TMPDIR, the silent audio device, the sanitizers' options, and (when asked)
// an X server or a session bus.
//   kvrtestenv <display|plain> <dbus|nobus> <test program> [arguments...]
//
// It is a small program rather than a shell script because it starts once for every test: on a
// loaded virtual machine a script's shell, subshells and helper commands cost a fifth of a second
// of CPU per test, several times what this costs. It is built without the sanitizers and without
// Qt, so that it adds one plain process to each test and nothing else.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

volatile sig_atomic_t g_child = 0;

// A signal meant for the test (ctest's time-out, an interrupt) is passed on; the world is still
// removed once the test has ended.
void forwardSignal(int signal)
{
    if (g_child > 0)
        kill(g_child, signal);
}

// A suite that outlives this many seconds (KVR_STACKS_AFTER, when set) is likely hung: its
// programs' stacks are printed once, before ctest's time-out (600 s for most suites) kills it
// without a word.
unsigned g_stacksAfterSeconds = 570;
volatile sig_atomic_t g_stacksDue = 0;

void stacksDue(int)
{
    g_stacksDue = 1;
}

// The parent and the name of a process, from /proc; false when it is gone.
bool readProcess(pid_t pid, pid_t *parent, std::string *name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[512];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at the
    // last ")".
    const char *open = read ? std::strchr(line, '(') : nullptr;
    const char *close = read ? std::strrchr(line, ')') : nullptr;
    if (!open || !close || close < open)
        return false;
    name->assign(open + 1, close);
    char state = 0;
    int ppid = 0;
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2)
        return false;
    *parent = pid_t(ppid);
    return true;
}

// Prints, through gdb, the stacks of `root` and every program below it but the X server, the bus,
// the shells and the web engine's helpers: the test program, where it hangs.
void printStacks(pid_t root)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return;
    std::vector<pid_t> programs;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::string name;
        pid_t parent = 0;
        if (!readProcess(pid, &parent, &name))
            continue;
        bool below = pid == root;
        for (pid_t up = parent; up > 1 && !below;) {
            below = up == root;
            std::string upName;
            if (!readProcess(up, &up, &upName))
                break;
        }
        static const char *const helpers[] = {"Xvfb", "xvfb-run", "dbus-daemon",     "dbus-run-sessio",
                                              "sh",   "bash",     "QtWebEngineProc", "xauth"};
        bool helper = false;
        for (const char *h : helpers)
            helper = helper || name == h;
        if (below && !helper)
            programs.push_back(pid);
    }
    closedir(proc);
    for (pid_t pid : programs) {
        std::fprintf(stderr, "kvrtestenv: still running after %u s; the stacks of process %d:\n",
                     g_stacksAfterSeconds, int(pid));
        std::fflush(stderr);
        const std::string attach = std::to_string(int(pid));
        std::vector<std::string> words = {
            "gdb", "-nx", "-batch", "-p", attach, "-ex", "thread apply all bt 40"};
        std::vector<char *> command;
        for (std::string &word : words)
            command.push_back(word.data());
        command.push_back(nullptr);
        // gdb's own output goes to the test's error stream, where ctest keeps it.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        pid_t gdb = 0;
        if (posix_spawnp(&gdb, command[0], &actions, nullptr, command.data(), environ) == 0) {
            int ignored = 0;
            while (waitpid(gdb, &ignored, 0) < 0 && errno == EINTR) {
            }
        } else {
            std::fprintf(stderr, "kvrtestenv: no gdb to print them\n");
        }
        posix_spawn_file_actions_destroy(&actions);
    }
}

int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

void setDefault(const char *name, const std::string &value)
{
    const char *current = std::getenv(name);
    if (!current || !*current)
        setenv(name, value.c_str(), 1);
}

bool makeFolder(const std::string &path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "kvrtestenv: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

int usage()
{
    std::fprintf(stderr, "usage: kvrtestenv <display|plain> <dbus|nobus> <test program> [arguments...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    const std::string bus = argv[2];
    if ((mode != "display" && mode != "plain") || (bus != "dbus" && bus != "nobus"))
        return usage();

    const char *tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvrtest.XXXXXX";
    if (!mkdtemp(root.data())) {
        std::fprintf(stderr, "kvrtestenv: cannot make a folder in %s: %s\n", tmp ? tmp : "/tmp",
                     std::strerror(errno));
        return 1;
    }

    const std::string home = root + "/home";
    const std::string runtime = root + "/runtime";
    const auto removeWorld = [&root] { nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); };
    if (!(makeFolder(home, 0777) && makeFolder(home + "/.config", 0777) &&
          makeFolder(home + "/.local", 0777) && makeFolder(home + "/.local/share", 0777) &&
          makeFolder(home + "/.local/state", 0777) && makeFolder(home + "/.cache", 0777) &&
          makeFolder(runtime, 0700) && makeFolder(root + "/tmp", 0777))) {
        removeWorld();
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);

    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("KVR_AUDIO_NOSOUND", "1", 1);
    // Tests must never power the machine off.
    setenv("KVR_POWEROFF_COMMAND", "true", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--disable-gpu --no-sandbox --disable-background-networking --disable-component-update", 1);

    // Qt Test aborts a test function after five minutes; a long walk (a hundred kills of the player)
    // takes longer on a two-core machine. Only the suite's time-out, which ctest keeps, stands for
    // a hang.
    setDefault("QTEST_FUNCTION_TIMEOUT", "3600000");

    const std::string scripts = KVR_SOURCE_DIR "/scripts";
    setDefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:strict_string_checks=1");
    setDefault("LSAN_OPTIONS", "suppressions=" + scripts + "/lsan.supp:print_suppressions=0");
    setDefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
    // Without suppress_equal_addresses=0 the thread sanitizer looks every report up among every
    // address it reported before, suppressed or not: a download whose chunks Qt's network buffer
    // hands over (a suppressed report each) gets slower with every chunk.
    setDefault("TSAN_OPTIONS", "suppressions=" + scripts +
                                   "/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:"
                                   "suppress_equal_addresses=0");

    std::vector<std::string> words;
    if (mode == "display") {
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const char *screen = std::getenv("KVR_XVFB_SCREEN");
        words = {"xvfb-run", "-a", "-s",
                 std::string("-screen 0 ") + (screen && *screen ? screen : "1280x1024x24") +
                     " -nolisten tcp"};
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (bus == "dbus") {
        words.emplace_back("dbus-run-session");
        words.emplace_back("--");
    } else {
        // No bus at an address that answers at once. Without an address libdbus forks a launcher
        // from Qt's bus thread, and the sanitizers' allocator, whose lock another thread may hold
        // at the fork, never frees in the child: the suite waits for the bus for good.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/no-session-bus").c_str(), 1);
    }
    for (int i = 3; i < argc; ++i)
        words.emplace_back(argv[i]);
    std::vector<char *> command;
    for (std::string &word : words)
        command.push_back(word.data());
    command.push_back(nullptr);

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);

    int status = 127;
    pid_t child = 0;
    const int error = posix_spawnp(&child, command[0], nullptr, nullptr, command.data(), environ);
    if (error != 0) {
        std::fprintf(stderr, "kvrtestenv: cannot start %s: %s\n", command[0], std::strerror(error));
    } else {
        g_child = child;
        struct sigaction alarmAction = {};
        alarmAction.sa_handler = stacksDue;
        sigemptyset(&alarmAction.sa_mask);
        sigaction(SIGALRM, &alarmAction, nullptr);
        if (const char *after = std::getenv("KVR_STACKS_AFTER"); after && std::atoi(after) > 0)
            g_stacksAfterSeconds = unsigned(std::atoi(after));
        alarm(g_stacksAfterSeconds);
        int waitStatus = 0;
        while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
            if (g_stacksDue) {
                g_stacksDue = 0;
                printStacks(child);
            }
        }
        alarm(0);
        g_child = 0;
        // As a shell reports it: the exit code, or 128 and the number of the signal that ended it.
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
    removeWorld();
    return status;
}
