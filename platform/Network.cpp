// Reachability and Wi-Fi name (see Network.h). nmcli is started with fixed
// arguments (no outside text reaches its command line), its output is read up
// to a bound within a bounded time, and it is killed when it overstays.
#include "platform/Network.h"

#include "platform/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// Answers two separate questions from live system state and keeps nothing between calls. One path
// walks the kernel's interface list and sorts those with a usable address into wireless and other
// through sysfs. The other finds the program on PATH, captures its listing through a pipe and
// passes the text to a parser that needs no process. Failures on either path end in the default
// result, so a caller cannot tell an error from being offline.
extern char **environ;

namespace platform::network {

namespace {

constexpr auto kNmcliBound = std::chrono::milliseconds(3000); // whole run of nmcli
constexpr size_t kMaxNmcliOutput = 64 * 1024;

bool isWireless(const char *ifname)
{
    const std::string base = std::string("/sys/class/net/") + ifname;
    struct stat st {};
    // Either entry is enough; an interface with neither counts as not wireless and so sets viaWan.
    return stat((base + "/wireless").c_str(), &st) == 0 || stat((base + "/phy80211").c_str(), &st) == 0;
}

bool usableAddress(const sockaddr *sa)
{
    // getifaddrs leaves the address null for an interface that has none, so this test must precede
    // reading the family.
    if (!sa)
        return false;
    if (sa->sa_family == AF_INET) {
        const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in *>(sa)->sin_addr.s_addr);
        return (a >> 24) != 127 && (a >> 16) != 0xA9FE; // not loopback, not link-local 169.254/16
    }
    if (sa->sa_family == AF_INET6) {
        const auto &a = reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr;
        return !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a);
    }
    return false;
}

std::string findInPath(const char *program)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    // The last entry sets pos to size + 1, which ends the loop: "/bin:/x" has size 7, and pos goes
    // 0, 5, 8.
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(pos, end - pos);
        pos = end + 1;
        // An empty PATH entry traditionally means the working directory; skipping it keeps the
        // lookup out of there.
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs the program with fixed arguments and returns its standard output (at
// most kMaxNmcliOutput bytes), or nothing when it cannot run or overstays.
bool runBounded(const std::string &program, const std::vector<std::string> &args, std::string &output)
{
    int fds[2];
    // Both ends close on exec, leaving the child only the duplicate on its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> envStore;
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            envStore.emplace_back(*e);
    envStore.emplace_back("LC_ALL=C"); // "yes"/"no" untranslated
    // Pointers are taken only once the store is complete, since a growing vector would move the
    // strings and leave them dangling.
    std::vector<char *> envp;
    for (auto &s : envStore)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &s : argStore)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read cannot report end of stream and the loop would run
    // to its deadline.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + kNmcliBound;
    bool ended = false, overstayed = false;
    char buf[4096];
    while (!ended) {
        // Recomputed each round so that slow output cannot extend the total; 0.6 ms left truncates
        // to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overstayed = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            overstayed = r == 0;
            break;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended = true;
        else if (output.size() < kMaxNmcliOutput)
            output.append(buf, std::min(size_t(n), kMaxNmcliOutput - output.size()));
    }
    close(fds[0]);
    // Killing first keeps the waitpid below, which reaps the child, from waiting on one that is
    // still running.
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (overstayed)
        log::debug("network", program + " overstayed and was stopped");
    // On false, output may hold partial text, which currentWifiSSID discards.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

Reachability reachability()
{
    Reachability r;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return r;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK) || !i->ifa_name)
            continue;
        if (!usableAddress(i->ifa_addr))
            continue;
        // An interface is listed once per address; the flags are only ever set, so repeats do no
        // harm.
        if (isWireless(i->ifa_name))
            r.viaWifi = true;
        else
            r.viaWan = true;
    }
    freeifaddrs(list);
    return r;
}

std::string ssidFromNmcli(const std::string &output)
{
    std::string result;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("yes:", 0) != 0)
            continue;
        std::string ssid;
        // Starts just past "yes:". The line yes:Cafe\:2 gives Cafe:2, because a backslash makes
        // the next character literal; a lone one at the end is kept.
        for (size_t i = 4; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            else if (line[i] == ':')
                break; // a further field; the name ends here
            ssid.push_back(line[i]);
        }
        // An active line without a name does not erase one found earlier.
        if (!ssid.empty())
            result = ssid;
    }
    return result;
}

std::string currentWifiSSID()
{
    const std::string nmcli = findInPath("nmcli");
    if (nmcli.empty())
        return {};
    std::string out;
    if (!runBounded(nmcli, {"-t", "-f", "active,ssid", "dev", "wifi", "list", "--rescan", "no"}, out))
        return {};
    return ssidFromNmcli(out);
}

} // namespace platform::network
