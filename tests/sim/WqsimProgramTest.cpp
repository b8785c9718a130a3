// Runs the wqsim program as the demo does: it must print one line per peer
// ("<role> <transport> <address>:<port> <name>") and "ready", answer on the
// printed addresses, and end cleanly on SIGTERM.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "sim/FleetRoles.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the test's environment.
extern char **environ;

using namespace std::chrono_literals;

namespace {

// An empty role doubles as "not found yet" in the search for the alarm server further down.
struct PrintedPeer {
    std::string role, transport, address, name;
    uint16_t port = 0;
};

// The program under test, started with its stdout and stderr on pipes.
class Wqsim {
public:
    // When a pipe or the spawn fails, pid_ stays or becomes -1 and started() reports it; a
    // constructor has no other result to give.
    explicit Wqsim(const std::vector<std::string> &args)
    {
        int out[2], err[2];
        // Close-on-exec keeps these ends out of other programs the test starts while this one
        // runs; a stray copy of a write end would hold the pipe open. The copies made by dup2 in
        // the child lose the flag, so its stdout and stderr survive the exec.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> all{WQSIM_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        // argv points into the strings of all, so that vector must not change or go away before
        // the spawn.
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, WQSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        // The child has its own copies of the write ends by now, so the parent gives up its own.
        // Otherwise the pipes would never report their end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    // Covers a test that left early on a failed assertion: the program is killed and reaped, so
    // neither a process nor a zombie remains. One already reaped is skipped, since its number may
    // belong to another process by now.
    ~Wqsim()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // Assert this before calling stop(): with pid_ at -1, kill would signal every process the test
    // is allowed to signal.
    bool started() const { return pid_ > 0; }

    // Reads stdout until a line equal to `last` or the program ends.
    std::vector<std::string> linesUntil(const std::string &last, std::chrono::milliseconds timeout)
    {
        wqtest::waitUntil(
            [&] {
                pump();
                return hasLine(last) || exitedNow();
            },
            timeout);
        // The program may print and exit between the last read and the exit check, so what is left
        // in the pipes is fetched once more. The result holds all lines since the start, not just
        // those of this call.
        pump();
        return lines_;
    }

    // Sends sig and waits for the exit; the wait status, or -1 on timeout.
    int stop(int sig, std::chrono::milliseconds timeout)
    {
        ::kill(pid_, sig);
        return waitExit(timeout);
    }
    // Returns the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS. Output is not
    // read during the wait; it stays in the pipes for the next linesUntil or errorText.
    int waitExit(std::chrono::milliseconds timeout)
    {
        wqtest::waitUntil([&] { return exitedNow(); }, timeout);
        return exited_ ? status_ : -1;
    }
    std::string errorText()
    {
        pump();
        return err_text_;
    }

private:
    void pump()
    {
        char buf[4096];
        ssize_t n;
        // Both pipes are non-blocking, so the loop ends with -1 when nothing is waiting and with 0
        // once the program has closed its end.
        while ((n = ::read(out_, buf, sizeof buf)) > 0)
            partial_.append(buf, size_t(n));
        while ((n = ::read(err_, buf, sizeof buf)) > 0)
            err_text_.append(buf, size_t(n));
        size_t nl;
        // Only finished lines move on. If "rea" arrives first it stays in partial_, and a later
        // "dy\n" completes it to "ready".
        while ((nl = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, nl));
            partial_.erase(0, nl + 1);
        }
    }
    bool hasLine(const std::string &line) const
    {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    bool exitedNow()
    {
        // A child can be reaped only once. After that exited_ answers from memory, as another
        // waitpid would fail, and status_ keeps the value from the one success.
        if (!exited_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_)
            exited_ = true;
        return exited_;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string partial_, err_text_;
    std::vector<std::string> lines_;
};

bool parsePeer(const std::string &line, PrintedPeer *p)
{
    std::istringstream in(line);
    std::string where;
    // Needs four words separated by blanks, so "ready" is not taken for a peer.
    if (!(in >> p->role >> p->transport >> where >> p->name))
        return false;
    // Splits at the last colon, leaving the port after it and everything before it as the address.
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos)
        return false;
    p->address = where.substr(0, colon);
    p->port = uint16_t(std::stoul(where.substr(colon + 1)));
    return true;
}

} // namespace

TEST(Wqsim, StartsPrintsItsPeersAndStopsOnSignal)
{
    // Both rows expect the same peers in the same order, so a change to the demo fleet has to be
    // entered twice. They differ in the signal too, so both ways of ending the program are
    // covered.
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> roles;   // in printed order
        int signal;
    } rows[] = {
        {"demo fleet without arguments", {},
         {"camera", "camera", "camera", "camera", "advert", "relay", "relay-online", "dispatch", "cloud-storage",
          "alarm", "alarm", "alarm", "alarm-picture", "lan-search", "smart-link", "cloud-api", "cloud-files", "preview",
          "shop", "shop", "payapp"},
         SIGTERM},
        {"demo fleet file", {wqtest::sourceDir() + "/sim/fleet.json"},
         {"camera", "camera", "camera", "camera", "advert", "relay", "relay-online", "dispatch", "cloud-storage",
          "alarm", "alarm", "alarm", "alarm-picture", "lan-search", "smart-link", "cloud-api", "cloud-files", "preview",
          "shop", "shop", "payapp"},
         SIGINT},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Wqsim sim(row.args);
        ASSERT_TRUE(sim.started());
        const auto lines = sim.linesUntil("ready", 20s);
        ASSERT_FALSE(lines.empty()) << sim.errorText();
        // "ready" has to come last, because the loops below treat every line before it as a peer.
        ASSERT_EQ(lines.back(), "ready") << sim.errorText();

        std::vector<std::string> roles;
        // Written as i + 1 < size to leave out the final "ready" line without subtracting from an
        // unsigned size.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            PrintedPeer p;
            ASSERT_TRUE(parsePeer(lines[i], &p));
            roles.push_back(p.role);
            EXPECT_EQ(p.address.rfind("127.", 0), 0u);
            // Roles named in neither list are expected to print tcp, so a new http or udp role
            // must be added here.
            const bool http = p.role == "alarm" || p.role == "cloud-api" || p.role == "advert" || p.role == "preview"
                || p.role == "shop" || p.role == "payapp";
            const bool udp = p.role == "lan-search" || p.role == "smart-link";
            EXPECT_EQ(p.transport, http ? "http" : udp ? "udp" : "tcp");
            // Every printed stream address answers.
            simtest::TestClient c;
            // A UDP peer has no connection to accept, so connecting would prove nothing about it.
            if (!udp) {
                EXPECT_EQ(c.connect(p.address, p.port), 0);
            }
            if (p.role == "relay") {
                EXPECT_NE(p.address, "127.0.0.1");
            }
            // The demo's first camera takes talk-back on its port, with its
            // own credentials only.
            if (p.role == "camera" && p.name == "camera-10001") {
                // The wrong password is tried as well; with the right one alone, a camera that
                // accepts any login would pass.
                for (const auto &[password, result] : {std::pair{"sim-10001", 1000}, std::pair{"wrong", 1012}}) {
                    simtest::TestClient talk;
                    ASSERT_EQ(talk.connect(p.address, p.port), 0);
                    // The fields lie back to back: a number at 0, texts of 32 bytes at 4 and 36,
                    // and a number at 68. They end at byte 72, and the remaining 340 bytes stay
                    // zero.
                    simtest::Bytes login(412, 0);
                    wire::putLE32(login.data(), login.size(), 0, 177);
                    wire::putText(login.data(), login.size(), 4, 32, "admin");
                    wire::putText(login.data(), login.size(), 36, 32, password);
                    wire::putLE32(login.data(), login.size(), 68, 10001);
                    ASSERT_TRUE(talk.send(login));
                    talk.readUntil(16, 5s);
                    const simtest::Bytes reply = talk.received();
                    // Guards the two reads from the reply below, and stops here if the camera
                    // closed or timed out instead of answering.
                    ASSERT_GE(reply.size(), 16u);
                    EXPECT_EQ(wire::getLE32s(reply.data(), reply.size(), 0), 277);
                    // The first number is the same for both logins; only this one tells acceptance
                    // from refusal.
                    EXPECT_EQ(wire::getLE32s(reply.data(), reply.size(), 4), result) << password;
                }
            }
        }
        EXPECT_EQ(roles, row.roles);

        // `wqsim alarm` asks the running fleet's alarm server for an alarm:
        // no phone registered, so no push is made.
        PrintedPeer alarm;
        // Any other role is wiped again, so role stays empty until the first alarm line is found,
        // and that ends the loop. The fleet has several alarm peers; the first one printed is
        // asked.
        for (size_t i = 0; i + 1 < lines.size() && alarm.role.empty(); ++i)
            if (parsePeer(lines[i], &alarm) && alarm.role != "alarm")
                alarm = PrintedPeer{};
        ASSERT_EQ(alarm.role, "alarm");
        const std::string at = alarm.address + ":" + std::to_string(alarm.port);
        // The refused address comes from a block reserved for documentation, so even a request
        // sent by mistake would reach no real host. The last row puts a word where the first has a
        // number.
        const struct {
            std::vector<std::string> args;
            int status;
        } asks[] = {
            {{"alarm", at, "10001"}, 0},
            {{"alarm", at}, 0},
            {{"alarm", "192.0.2.1:80", "10001"}, 2}, // not loopback: nothing sent
            {{"alarm", at, "front"}, 2},
        };
        for (const auto &ask : asks) {
            SCOPED_TRACE(ask.args.back());
            // A second process, run while the fleet is still up, since the fleet's alarm server
            // has to answer it.
            Wqsim command(ask.args);
            ASSERT_TRUE(command.started());
            // No empty line is expected from this command, so in effect this reads until the
            // program ends and returns all it printed.
            const auto answer = command.linesUntil("", 10s);
            const int status = command.waitExit(10s);
            ASSERT_NE(status, -1);
            EXPECT_EQ(WEXITSTATUS(status), ask.status) << command.errorText();
            if (ask.status == 0) {
                ASSERT_FALSE(answer.empty());
                // The JSON is compared as text, so the order of the keys and the lack of spaces
                // count.
                EXPECT_EQ(answer.front(), R"({"pushes":[],"result":1})");
            }
        }

        const int status = sim.stop(row.signal, 10s);
        ASSERT_NE(status, -1) << "wqsim did not end on its signal";
        // False if the signal itself killed the program, so this proves that the signal was
        // handled and the program left by its own exit.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(Wqsim, HelpSaysWhatItRunsAndHowToStopIt)
{
    Wqsim help({"--help"});
    ASSERT_TRUE(help.started());
    const int status = help.waitExit(10s);
    ASSERT_NE(status, -1);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text;
    // The program has ended and its output is waiting in the pipe, so a zero timeout is enough:
    // linesUntil reads before it first gives up.
    for (const std::string &line : help.linesUntil("", 0ms))
        text += line + "\n";
    for (const char *needed : {"usage:", "fleet file is JSON", "/sim/fleet.json",
                               "<role> <tcp|udp|http> <address>:<port>", "\"ready\"", "Ctrl-C", "SIGTERM",
                               "alarm ADDRESS:PORT"})
        EXPECT_NE(text.find(needed), std::string::npos) << needed << " missing from:\n" << text;

    // Every role the program plays is named, with what it plays.
    sim::RoleRegistry roles;
    // The names come from the same registration code under test, not from a list kept here, so a
    // role added without a help line fails.
    sim::registerFleetRoles(roles);
    EXPECT_GE(roles.names().size(), 12u);
    // The line break and blanks around the name force a match on the entry itself: "alarm" is not
    // satisfied by the line for "alarm-picture".
    for (const std::string &role : roles.names())
        EXPECT_NE(text.find("\n  " + role + " "), std::string::npos) << role << " missing from:\n" << text;

    // A bad option gives status 2 with the usage on stderr, while the help asked for above goes to
    // stdout with status 0.
    Wqsim wrong({"--no-such-option"});
    ASSERT_TRUE(wrong.started());
    const int wrongStatus = wrong.waitExit(10s);
    ASSERT_NE(wrongStatus, -1);
    EXPECT_EQ(WEXITSTATUS(wrongStatus), 2);
    EXPECT_NE(wrong.errorText().find("usage:"), std::string::npos);
}

TEST(Wqsim, ReportsABadConfigAndExits)
{
    const std::string missing = wqtest::tempHome() + "/no-such-fleet.json";
    Wqsim sim({missing});
    ASSERT_TRUE(sim.started());
    const int status = sim.waitExit(10s);
    ASSERT_NE(status, -1);
    // Status 1 marks a configuration that cannot be used, as opposed to 2 for a wrong command
    // line.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(sim.errorText().find(missing), std::string::npos) << sim.errorText();
}

// A state file the program cannot use, however deep its nesting, is set
// aside and the fleet starts fresh; a fleet file nested past the JSON bound
// is a bad config.
TEST(Wqsim, AStateFileNestedAMillionLevelsIsSetAsideAndItStarts)
{
    const std::string folder = wqtest::tempHome() + "/wqsim-deep-state";
    // Clears what an earlier run left. An old set-aside file would otherwise make the last check
    // of this block pass by itself.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string million(1000000, '[');
    {
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // complete and closed before the program starts. Every bracket is closed again, which
        // leaves the depth as the only thing wrong with the JSON.
        std::ofstream(folder + "/fleet-state.json") << R"({"version": 1, "cameras": {}, "peers": {"cloud-api": )"
            << million << std::string(1000000, ']') << R"(}, "ports": {}})";
        Wqsim sim({"--state", folder});
        ASSERT_TRUE(sim.started());
        const std::vector<std::string> printed = sim.linesUntil("ready", 20s);
        ASSERT_FALSE(printed.empty()) << sim.errorText();
        EXPECT_EQ(printed.back(), "ready") << sim.errorText();
        EXPECT_NE(sim.errorText().find("is damaged"), std::string::npos) << sim.errorText();
        const int status = sim.stop(SIGTERM, 10s);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // The unusable file must be kept under another name, not deleted.
        EXPECT_TRUE(std::filesystem::exists(folder + "/fleet-state.json.damaged"));
    }
    {
        const std::string fleet = folder + "/deep-fleet.json";
        // These brackets are never closed. The expected message is about depth, so the bound has
        // to be hit before the missing end is noticed.
        std::ofstream(fleet) << R"({"cameras": )" << million;
        Wqsim sim({fleet});
        ASSERT_TRUE(sim.started());
        const int status = sim.waitExit(10s);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status));
        // Unlike a state file, a fleet file is not set aside and replaced by a fresh start; the
        // program gives up.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(sim.errorText().find("nested deeper than"), std::string::npos) << sim.errorText();
    }
}

// The demo fleet run again with its state folder, as scripts/run runs it:
// every peer prints the address it printed in the last run, so the settings
// the demo writes, and the cloud storage address a logged-in user keeps,
// stay right; the state is written by the time the program ends.
TEST(Wqsim, WithAStateFolderTheNextRunListensWhereTheLastOneDid)
{
    const std::string folder = wqtest::tempHome() + "/wqsim-state";
    // The folder is removed and not made again, so the first run starts without any state and has
    // to create the folder itself.
    std::filesystem::remove_all(folder);
    std::vector<std::string> lines[2];
    // The reference stores each run's lines in the array, for the comparison after the loop.
    for (std::vector<std::string> &printed : lines) {
        Wqsim sim({"--state", folder});
        ASSERT_TRUE(sim.started());
        printed = sim.linesUntil("ready", 20s);
        ASSERT_FALSE(printed.empty()) << sim.errorText();
        ASSERT_EQ(printed.back(), "ready") << sim.errorText();
        const int status = sim.stop(SIGTERM, 10s);
        ASSERT_NE(status, -1);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(std::filesystem::exists(folder + "/fleet-state.json"));
        // Checked in both runs: neither the absent state of the first nor the saved state of the
        // second may give rise to such a message.
        EXPECT_EQ(sim.errorText().find("fleet state:"), std::string::npos) << sim.errorText();
    }
    // Whole lines are compared, so the order, names and ports must match along with the addresses.
    EXPECT_EQ(lines[1], lines[0]);

    // An option without its value, a port number that is not accepted, and one with a letter after
    // the digits: a number that merely starts well must not pass.
    for (const std::vector<std::string> &wrong :
        { std::vector<std::string> { "--state" }, { "--ports-from", "80" }, { "--ports-from", "29300x" } }) {
        SCOPED_TRACE(wrong.back());
        Wqsim refused(wrong);
        ASSERT_TRUE(refused.started());
        const int status = refused.waitExit(10s);
        ASSERT_NE(status, -1);
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}
