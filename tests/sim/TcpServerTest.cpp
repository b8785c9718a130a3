// Tests of the simulated TCP peer: each misbehaviour as a client sees it,
// loopback-only binding, the received-bytes record, bounded reads and a
// prompt stop with connections still open.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>

#include "sim/TcpServer.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::bytesOf;
using simtest::TestClient;

namespace {

// answerOnce takes its read length from this string, but the handler in the stop test asks for a
// literal 4 bytes, so a shorter request would leave that handler waiting.
const std::string kRequest = "PING";
// No character repeats, so a lost, doubled or misplaced piece shows up in a plain comparison. The
// split sizes and the garbage cut in the table below count on this length.
const std::string kAnswer = "0123456789ABCDEFGHIJ";   // 20 bytes

// Reads the 4-byte request, answers in one write, then keeps the connection
// open until the client leaves: any close the client sees comes from the
// behaviour under test.
void answerOnce(sim::Connection &c)
{
    Bytes request;
    // A timeout or a close before the four bytes are in ends the handler without a write, so a
    // client that sends nothing gets no answer.
    if (c.readExact(kRequest.size(), request, 3s) != sim::ReadStatus::Ok)
        return;
    c.write(kAnswer);
    c.drain();
}

} // namespace

TEST(TcpServer, MisbehavesAsTold)
{
    struct Row {
        const char *name;
        sim::Behaviour behaviour;
        std::string expect;               // bytes the client must get (unless garbage)
        bool garbage = false;             // expect kAnswer's length, every byte different
        bool closes = false;              // the peer ends the connection
        // Only a lower bound is checked, so a busy machine cannot fail a row by being slow.
        std::chrono::milliseconds atLeast{0};   // the answer may not come sooner
        // Left empty, the sizes of the reads are not checked at all.
        std::vector<size_t> pieces;       // the answer arrives in reads of these sizes
    };
    // The two sizes cover 12 of the 20 bytes, so the row expects a last piece of 8, after two
    // pauses of 80 ms: 160 ms at least.
    sim::Behaviour splitThenClose = sim::Behaviour::split({6, 6}, 80ms);
    splitThenClose.closeAfterReply = true;
    sim::Behaviour garbageCut = sim::Behaviour::garbled();
    // The cut falls exactly at the end of the 20-byte answer, so the whole garbled answer arrives
    // and then the connection ends. A smaller count would fail the size check below.
    garbageCut.closeAfterBytes = 20;
    const Row rows[] = {
        {"normal", sim::Behaviour::normal(), kAnswer, false, false, 0ms, {}},
        {"close after reply", sim::Behaviour::closingAfterReply(), kAnswer, false, true, 0ms, {}},
        {"cut after 7 bytes", sim::Behaviour::cutAfter(7), kAnswer.substr(0, 7), false, true, 0ms, {}},
        {"cut before any byte", sim::Behaviour::cutAfter(0), "", false, true, 0ms, {}},
        {"garbage", sim::Behaviour::garbled(), "", true, false, 0ms, {}},
        {"garbage then close", garbageCut, "", true, true, 0ms, {}},
        {"slow", sim::Behaviour::slow(300ms), kAnswer, false, false, 300ms, {}},
        {"split", sim::Behaviour::split({3, 5, 7}, 80ms), kAnswer, false, false, 160ms, {3, 5, 7, 5}},
        {"split then close", splitThenClose, kAnswer, false, true, 160ms, {6, 6, 8}},
        {"refused on accept", sim::Behaviour::refusing(), "", false, true, 0ms, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server, so no behaviour or connection carries over from the row
        // before.
        sim::TcpServer server(answerOnce);
        ASSERT_TRUE(server.start());
        // The behaviour is set before the client connects, so it is already in force when the
        // connection is accepted. The refused row needs this, as it acts on the accept itself.
        server.setBehaviour(row.behaviour);

        TestClient client;
        ASSERT_EQ(client.connect(server.address(), server.port()), 0);
        // The clock starts before the send. Started after it, part of the peer's delay could pass
        // unmeasured and a correct 300 ms wait could look too short.
        const auto sent = std::chrono::steady_clock::now();
        // The result is not checked, because a refusing peer may have closed the connection
        // already.
        client.send(kRequest);
        // Garbage rows have no expected text, so their length comes from kAnswer. For the rows
        // that expect no bytes this is 0, and the close is waited for further down.
        const size_t want = row.garbage ? kAnswer.size() : row.expect.size();
        client.readUntil(want, 5s);
        const auto elapsed = std::chrono::steady_clock::now() - sent;

        const Bytes got = client.received();
        if (row.garbage) {
            // This has to stop the test on a mismatch, since the loop below uses the index into
            // got for kAnswer as well.
            ASSERT_EQ(got.size(), kAnswer.size());
            // Comparing byte by byte is stricter than comparing the whole: one byte left as it was
            // fails the row, even when the rest is garbled.
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_NE(got[i], uint8_t(kAnswer[i])) << "byte " << i;
        } else {
            EXPECT_EQ(got, bytesOf(row.expect));
        }
        EXPECT_GE(elapsed, row.atLeast);
        // TCP keeps no boundaries between writes. The 80 ms pauses are what let the client read
        // each piece by itself; with much shorter ones, two pieces could arrive in one read.
        if (!row.pieces.empty()) {
            std::vector<size_t> sizes;
            for (const Bytes &c : client.chunks())
                sizes.push_back(c.size());
            EXPECT_EQ(sizes, row.pieces);
        }
        // The two limits work differently. The 3 s is a ceiling that a closing peer rarely comes
        // near, while the 300 ms is waited out in full whenever the peer rightly stays open, so it
        // is kept short.
        if (row.closes)
            EXPECT_TRUE(client.waitForClose(3s));
        else
            EXPECT_FALSE(client.waitForClose(300ms)) << "the peer closed on its own";
    }
}

TEST(TcpServer, SilentPeerReadsButNeverAnswers)
{
    sim::TcpServer server(answerOnce);
    ASSERT_TRUE(server.start());
    server.setBehaviour(sim::Behaviour::silence());
    TestClient client;
    ASSERT_EQ(client.connect(server.address(), server.port()), 0);
    client.send(kRequest);
    // The client's own timeout runs out with nothing received and the
    // connection still open.
    client.readUntil(1, 500ms);
    EXPECT_TRUE(client.received().empty());
    EXPECT_FALSE(client.closedByPeer());
    // The server fills its record on its own side, so the check polls instead of looking once. It
    // shows that the request was read, which tells a silent peer from one that is stuck.
    EXPECT_TRUE(wqtest::waitUntil([&] { return server.received().bytes(0) == bytesOf(kRequest); }));
}

TEST(TcpServer, NextConnectionBehaviourAppliesOnce)
{
    sim::TcpServer server(answerOnce);
    ASSERT_TRUE(server.start());
    // Queued behaviours are used in the order they were pushed, one for each connection. The third
    // connection finds the queue empty and gets the full 20 bytes.
    server.pushNextBehaviour(sim::Behaviour::cutAfter(5));
    server.pushNextBehaviour(sim::Behaviour::refusing());
    const struct {
        const char *name;
        std::string expect;
        bool closes;
    } rows[] = {
        {"first: cut", kAnswer.substr(0, 5), true},
        {"second: refused", "", true},
        {"third: the server's own behaviour", kAnswer, false},
    };
    // The rows share one server and depend on each other: each connection uses up one queued
    // behaviour, so the rows must stay in the order of the pushes.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TestClient client;
        ASSERT_EQ(client.connect(server.address(), server.port()), 0);
        client.send(kRequest);
        client.readUntil(row.expect.size(), 3s);
        EXPECT_EQ(client.received(), bytesOf(row.expect));
        if (row.closes)
            EXPECT_TRUE(client.waitForClose(3s));
        else
            EXPECT_FALSE(client.waitForClose(200ms));
    }
}

TEST(TcpServer, RefusesConnectionsWhileNotListening)
{
    sim::TcpServer server(answerOnce);
    ASSERT_TRUE(server.start());
    // Kept from before the pause, so that the refused connection and the later one aim at the same
    // port.
    const uint16_t port = server.port();

    ASSERT_TRUE(server.setListening(false));
    TestClient refused;
    // With no listener the system itself turns the connection down. This differs from the refusing
    // behaviour, where connect succeeds and the peer then closes.
    EXPECT_EQ(refused.connect(server.address(), port), ECONNREFUSED);

    // Listening again on the same port, the peer answers as before.
    ASSERT_TRUE(server.setListening(true));
    EXPECT_EQ(server.port(), port);
    TestClient client;
    ASSERT_EQ(client.connect(server.address(), port), 0);
    client.send(kRequest);
    client.readUntil(kAnswer.size(), 3s);
    EXPECT_EQ(client.received(), bytesOf(kAnswer));
}

TEST(TcpServer, BindsToAnyLoopbackAddress)
{
    // On Linux the whole loopback block is local without any setup, so each peer can have an
    // address of its own.
    for (const char *address : {"127.0.0.2", "127.0.0.9", "127.31.7.200"}) {
        SCOPED_TRACE(address);
        sim::TcpServer server(answerOnce);
        std::string error;
        // Port 0 lets the system pick a free port; the check on port() below makes sure the real
        // number is reported, not the 0 that was asked for.
        ASSERT_TRUE(server.start(address, 0, &error)) << error;
        EXPECT_EQ(server.address(), address);
        EXPECT_NE(server.port(), 0);
        TestClient client;
        ASSERT_EQ(client.connect(address, server.port()), 0);
        client.send(kRequest);
        client.readUntil(kAnswer.size(), 3s);
        EXPECT_EQ(client.received(), bytesOf(kAnswer));
    }
}

TEST(TcpServer, RefusesToBindOutsideLoopback)
{
    // Besides addresses outside the block, the list holds spellings that a resolver or a lenient
    // parser would turn into loopback, such as a host name or a shortened form. These must be
    // refused as well.
    for (const char *address : {"0.0.0.0", "192.168.1.10", "10.0.0.1", "128.0.0.1",
                                "255.255.255.255", "localhost", "::1", "127.1", "", "127.0.0.1 "}) {
        SCOPED_TRACE(address);
        sim::TcpServer server;
        std::string error;
        EXPECT_FALSE(server.start(address, 0, &error));
        EXPECT_FALSE(server.running());
        // The message has to name the permitted range, which tells this refusal from a bind that
        // failed for some other reason.
        EXPECT_NE(error.find("127.0.0.0/8"), std::string::npos) << error;
    }
}

TEST(TcpServer, RecordsWhatEachConnectionReceived)
{
    sim::TcpServer server;   // no protocol: accept and record
    ASSERT_TRUE(server.start());
    const Bytes first = bytesOf("abcdefg");
    // Zero bytes at the start and in the middle catch a record that treats data as text and ends
    // it at the first zero.
    const Bytes second = {0x00, 0xFF, 0x10, 0x00, 0x7F};

    TestClient a;
    ASSERT_EQ(a.connect(server.address(), server.port()), 0);
    a.send(Bytes(first.begin(), first.begin() + 3));
    // Two sends of 3 and 4 bytes on one connection must end up as a single entry of 7.
    a.send(Bytes(first.begin() + 3, first.end()));
    // The second client connects only once the first is recorded, which fixes the order of the
    // entries compared below.
    ASSERT_TRUE(wqtest::waitUntil([&] { return server.received().count() == 1; }));
    TestClient b;
    ASSERT_EQ(b.connect(server.address(), server.port()), 0);
    b.send(second);
    a.close();
    b.close();

    // The count alone could reach 2 before the last bytes are read. Waiting until both connections
    // have ended as well makes the entries complete.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return server.openConnections() == 0 && server.received().count() == 2;
    }));
    EXPECT_EQ(server.received().all(), (std::vector<Bytes>{first, second}));
    const auto entries = server.received().entries();
    // The system picks the client's port, so only the start of the text can be checked.
    EXPECT_EQ(entries[0].peer.rfind("127.0.0.1:", 0), 0u) << entries[0].peer;

    server.received().clear();
    EXPECT_EQ(server.received().count(), 0u);
}

TEST(TcpServer, StopEndsOpenConnectionsPromptly)
{
    // One handler waits long for a request that never comes, one is silent,
    // one is in the middle of a slow answer: stop() must end all three.
    std::atomic<int> handlersEnded{0};
    // The counter is declared before the server and so is destroyed after it; a handler still
    // ending while the server goes down can count itself.
    sim::TcpServer server([&](sim::Connection &c) {
        Bytes buf;
        if (c.readExact(4, buf, 60s) == sim::ReadStatus::Ok)
            c.write(kAnswer);
        // Counted whether the read succeeded or was broken off, so a total of 3 means that every
        // handler returned.
        ++handlersEnded;
    });
    ASSERT_TRUE(server.start());
    // The pushes follow the order of the connects below: waiting, silent, slow.
    server.pushNextBehaviour(sim::Behaviour::normal());
    server.pushNextBehaviour(sim::Behaviour::silence());
    server.pushNextBehaviour(sim::Behaviour::slow(60s));

    TestClient waiting, silent, slow;
    ASSERT_EQ(waiting.connect(server.address(), server.port()), 0);
    ASSERT_EQ(silent.connect(server.address(), server.port()), 0);
    ASSERT_EQ(slow.connect(server.address(), server.port()), 0);
    // The waiting client sends nothing on purpose, which keeps its handler inside the 60 s read.
    silent.send(kRequest);
    slow.send(kRequest);
    // Without this wait, stop() could run before all three connections are accepted and the test
    // would prove less.
    ASSERT_TRUE(wqtest::waitUntil([&] { return server.openConnections() == 3; }));

    // Running stop() on another thread lets the test time it. The 5 s limit is far below the 60 s
    // of the read and of the slow answer, so merely waiting those out fails.
    auto stopped = std::async(std::launch::async, [&] { server.stop(); });
    EXPECT_TRUE(wqtest::waitUntil(
        [&] { return stopped.wait_for(0s) == std::future_status::ready; }, 5s));
    // The checks below need stop() to have finished, even when the time limit was missed.
    stopped.wait();
    EXPECT_EQ(handlersEnded, 3);
    EXPECT_FALSE(server.running());
    for (TestClient *c : {&waiting, &silent, &slow})
        EXPECT_TRUE(c->waitForClose(3s));
    // Stopping must drop the delayed answer, not send it early.
    EXPECT_TRUE(slow.received().empty());
}

TEST(Connection, ReadsAreBounded)
{
    // The handler's thread fills this and the test's thread polls it, so both take the mutex.
    struct Seen {
        std::mutex mutex;
        std::vector<sim::ReadStatus> statuses;
        Bytes bytes;
        bool done = false;
    } seen;
    std::atomic<bool> firstReadEnded{false};
    sim::TcpServer server([&](sim::Connection &c) {
        Bytes buf;
        // The read times out with 4 of its 8 bytes, and those four are expected to stay in buf:
        // they open the combined result checked at the end.
        const sim::ReadStatus exact = c.readExact(8, buf, 300ms);   // only 4 come
        firstReadEnded = true;
        Bytes more;
        // Asks for at most 2 bytes and so takes "xy", leaving "z" for the next read.
        const sim::ReadStatus some = c.readSome(2, more, 3s);        // 2 of the next 3
        Bytes rest;
        // One byte out of a possible 100 is enough for Ok; unlike readExact, this call does not
        // wait for the full amount.
        const sim::ReadStatus tail = c.readSome(100, rest, 3s);      // the last one
        Bytes after;
        const sim::ReadStatus closed = c.readExact(1, after, 3s);    // client gone
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.statuses = {exact, some, tail, closed};
        seen.bytes = buf;
        seen.bytes.insert(seen.bytes.end(), more.begin(), more.end());
        seen.bytes.insert(seen.bytes.end(), rest.begin(), rest.end());
        seen.done = true;
    });
    ASSERT_TRUE(server.start());
    TestClient client;
    ASSERT_EQ(client.connect(server.address(), server.port()), 0);
    client.send("abcd");
    // The server's short read times out before the rest is sent.
    ASSERT_TRUE(wqtest::waitUntil([&] { return firstReadEnded.load(); }));
    client.send("xyz");
    // The 4 and 3 bytes must both be with the server before the client closes, so that the last
    // read is the one that meets the end of the connection.
    ASSERT_TRUE(wqtest::waitUntil([&] { return server.received().bytes(0).size() == 7; }));
    client.close();
    ASSERT_TRUE(wqtest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.done;
    }));
    // No lock is taken here: the handler writes nothing after done, and done was read under the
    // mutex.
    EXPECT_EQ(seen.statuses, (std::vector<sim::ReadStatus>{sim::ReadStatus::Timeout, sim::ReadStatus::Ok,
                                                          sim::ReadStatus::Ok, sim::ReadStatus::Closed}));
    EXPECT_EQ(seen.bytes, bytesOf("abcdxyz"));
}
