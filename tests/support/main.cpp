// The one main of every test program. Google Test parses its flags first, so
// that listing the tests (CTest's discovery) needs no display; only then is
// the single application object made. Each process gets a home and XDG
// folders of its own: settings, keychain and pictures must not land in the
// real home, survive across runs or collide between parallel test programs.
#include <gtest/gtest.h>

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Provided by the platform library in the programs that link it (a weak
// reference does not pull it in where nothing else does, as in the
// simulator's own tests).
extern "C" __attribute__((weak)) bool wq_dispatch_wait_for_idle(int milliseconds);
// Writes the settings' last changes, in the programs that link the platform
// library.
extern "C" __attribute__((weak)) void wq_user_defaults_sync();
// The screens' hand-offs to each other, in the programs that link the
// application: installed as the program's main() installs them.
extern "C" __attribute__((weak)) void wq_install_screen_handoffs();
// LeakSanitizer's check, in the sanitizer builds.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace {

std::string makeTempHome()
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/wqtest-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return {};
    const std::string home = tmpl;
    const struct { const char *var; const char *sub; } dirs[] = {
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto &d : dirs) {
        const std::string path = home + d.sub;
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), 0700);
        setenv(d.var, path.c_str(), 1);
    }
    // Pictures (the album) go under the XDG pictures folder of this home.
    setenv("XDG_PICTURES_DIR", (home + "/Pictures").c_str(), 1);
    return home;
}

// Mesa unloads its software driver when the last GL context goes, before
// the leak report runs; what the driver still holds then looks like leaks
// from an unknown module. Keeping the driver loaded for the whole process
// keeps its allocations reachable, so GL test programs can check for leaks.
void holdSoftwareGLDriver()
{
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri",
                            "/usr/lib/dri"}) {
        const std::string path = std::string(dir) + "/swrast_dri.so";
        if (access(path.c_str(), R_OK) == 0 && dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            return;
    }
}

// A virtual display of this process's own, for the programs whose tests
// hang on the window being the active one (keys, focus, the application's
// active state). On the one display the test script shares between the
// programs ctest runs side by side, there is no window manager: whichever
// program activates its window last takes the keyboard from the others, and
// the client, seeing its window resign, drops the focus a test then looks for.
// Returns the server's process, or 0 when the shared display stays in use.
pid_t startOwnDisplay()
{
    const char *want = std::getenv("WQ_TEST_OWN_DISPLAY");
    if (!want || std::string(want) != "1")
        return 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. The server goes
        // with the test program, even when ctest kills it at a timeout.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(fds[1], 3); // -displayfd writes the number it chose here
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    if (pid > 0) {
        pollfd pfd{fds[0], POLLIN, 0};
        char c;
        while (poll(&pfd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
    }
    close(fds[0]);
    if (pid <= 0 || number.empty()) {
        std::fprintf(stderr, "no display of its own (Xvfb did not start): the shared one is used\n");
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

void stopOwnDisplay(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // PulseAudio's socket lives in the runtime folder that the test script
    // made; keep a way to it before XDG_RUNTIME_DIR is replaced.
    if (const char *rt = std::getenv("XDG_RUNTIME_DIR"); rt && !std::getenv("PULSE_SERVER")) {
        const std::string native = std::string(rt) + "/pulse/native";
        if (access(native.c_str(), F_OK) == 0)
            setenv("PULSE_SERVER", ("unix:" + native).c_str(), 1);
    }

    const std::string home = makeTempHome();
    holdSoftwareGLDriver();
    const pid_t display = startOwnDisplay();
    int rc;
    {
        // The web view shares OpenGL contexts with the application; Qt wants to
        // know before the application object exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("wqclient-test"));
        QCoreApplication::setApplicationName(QStringLiteral("wqclient-test"));
        if (wq_install_screen_handoffs)
            wq_install_screen_handoffs();
        rc = RUN_ALL_TESTS();
        // Background blocks a test left running (a worker stopped just now,
        // still inside a blocking call) end before the program's static
        // objects go, which they may still read.
        if (wq_dispatch_wait_for_idle && !wq_dispatch_wait_for_idle(10000))
            std::fprintf(stderr, "background blocks still running at exit\n");
    }
    // The settings' last writes, which exit() would make (below, the
    // program ends without it).
    if (wq_user_defaults_sync)
        wq_user_defaults_sync();
    stopOwnDisplay(display);
    if (!home.empty() && !std::getenv("WQ_KEEP_TEST_HOME")) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    // The program ends here, without the libraries' static destructors: Qt
    // Multimedia's sound server connection is torn down in one while its
    // thread still handles the server's messages, and with many programs
    // talking to the one server (ctest's first minute) that aborted a program
    // whose tests had all passed ("Assertion 'pa_atomic_load(&(pd)->_ref) >=
    // 1' failed", or SIGSEGV). Leaks are checked here instead of at exit.
    // A test of what happens after main() (a child the platform program
    // starts) asks for the ordinary end.
    if (std::getenv("WQ_TEST_RETURN_FROM_MAIN"))
        return rc;
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::fflush(nullptr);
    _exit(rc);
}
