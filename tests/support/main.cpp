// The one main of every test program. Google Test parses its flags first, so
// that listing the tests (CTest's discovery) needs no display; only then is
// the single application object made. Each process gets a home and XDG
// folders of its own: settings, keychain and pictures must not land in the
// real home, survive across runs or collide between parallel test programs.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Provided by the platform library in the programs that link it (a weak
// reference does not pull it in where nothing else does, as in the
// simulator's own tests).
extern "C" __attribute__((weak)) bool wq_dispatch_wait_for_idle(int milliseconds);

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
    int rc;
    {
        // The web view shares OpenGL contexts with the application; Qt wants to
        // know before the application object exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("wqclient-test"));
        QCoreApplication::setApplicationName(QStringLiteral("wqclient-test"));
        rc = RUN_ALL_TESTS();
        // Background blocks a test left running (a worker stopped just now,
        // still inside a blocking call) end before the program's static
        // objects go, which they may still read.
        if (wq_dispatch_wait_for_idle && !wq_dispatch_wait_for_idle(10000))
            std::fprintf(stderr, "background blocks still running at exit\n");
    }
    if (!home.empty() && !std::getenv("WQ_KEEP_TEST_HOME")) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return rc;
}
