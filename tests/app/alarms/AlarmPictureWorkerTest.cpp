// The alarm picture's retrieval against the simulated picture server (TCP,
// alarm version 20) and the simulated alarm server (AlarmGetPictureByID and
// its redirect to AlarmGetPictureByPath on another listener), the red
// rectangles drawn at the screen's scale and the PNG kept in the local
// store, read back with the sqlite3 program.
#include "app/alarms/AlarmPictureWorker.h"
#include "app/alarms/AlarmServerClient.h"
#include "app/stores/DataBaseManager.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "sim/AlarmPictureServer.h"
#include "sim/AlarmServer.h"
#include "sim/Base64Text.h"
#include "sim/HttpServer.h"
#include "sim/TcpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SqliteCli.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;
using nlohmann::json;
using sim::AlarmPicture;
using sim::AlarmPictureServer;
using sim::HttpFault;

namespace {

constexpr int32_t kDevice = 10001;
constexpr int64_t kTime = 1700000060000;
// Chosen for the pixel checks: red 40 is far below the 200 that isRed() asks for, and blue 200
// stays above the 150 that unpainted pixels must exceed, even after JPEG has shifted the colours a
// little.
const QColor kGround(40, 90, 200);

// A 64 x 48 picture of one colour, as a picture file.
QByteArray pictureFile(const char *format = "PNG")
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(kGround);
    QByteArray bytes;
    // The buffer writes straight into bytes, which it does not own, and has to be open for writing
    // before save() is called. Tests call this function again to get the expected file, so two
    // calls must give the same bytes.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

std::string base64(const QByteArray &bytes)
{
    return bytes.toBase64().toStdString();
}

// The limits leave room for softened line edges while still telling a red line from the ground
// colour, which fails on red and on blue.
bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

class AlarmPictureWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        alarm = std::make_shared<sim::AlarmServer>();
        alarm->addAccount({kDevice, "admin", password});
        http = std::make_unique<sim::HttpServer>(alarm->handler(), "alarm");
        std::string why;
        // Port 0 lets the system pick a free port, so http->port() can be read only after this
        // call. The settings hold a single alarm port, which is why all four addresses share one.
        ASSERT_TRUE(http->start({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}, 0, &why)) << why;
        pictures = std::make_shared<AlarmPictureServer>();
        pictures->addAccount(kDevice, "admin", password);
        tcp = std::make_unique<sim::TcpServer>(AlarmPictureServer::handler(pictures), "alarm-picture");
        ASSERT_TRUE(tcp->start("127.0.0.1", 0, &why)) << why;
        SdkSettings s;
        s.alarmRecServer2 = "127.0.0.1"; // record server 0
        s.alarmRecServer1 = "127.0.0.2"; // record server 1
        s.alarmServer = "127.0.0.3"; // record server 2
        s.alarmPort = http->port();
        s.alarmPicturePort = tcp->port();
        // These settings are static and reach every later test in the process, so TearDown has to
        // reset them.
        SdkSettings::set(s);
        AlarmServerSettings a;
        a.longTimeout = 5s;
        AlarmServerSettings::set(a);
    }
    void TearDown() override
    {
        http->stop();
        tcp->stop();
        SdkSettings::reset();
        AlarmServerSettings::reset();
    }

    // The defaults give a request of generation 1 on the HTTP road without a host of its own.
    // Version 20 selects the TCP road, which also needs imageIP.
    AlarmPictureRequest request(int32_t alarmId, bool hasPosition, int32_t version = 1,
                                std::optional<std::string> imageIP = std::nullopt)
    {
        AlarmPictureRequest r;
        r.devID = kDevice;
        r.alarmID = alarmId;
        r.generation = 1;
        r.usr = "admin";
        r.pwd = password;
        r.hasPosition = hasPosition;
        r.alarmTime = kTime;
        r.imageIP = std::move(imageIP);
        r.version = version;
        return r;
    }

    // Runs in the calling thread and passes the fixture's serverIndex by reference, so a failover
    // during one fetch is still in effect for the next one in the same test.
    AlarmPictureResult fetch(const AlarmPictureRequest &r) { return AlarmPictureWorker::fetch(r, serverIndex); }

    // ByPath requests as they reached the listeners, answered or not.
    size_t byPathArrived() const
    {
        size_t n = 0;
        for (const sim::HttpRequest &r : http->requests())
            n += r.path.find("AlarmGetPictureByPath") != std::string::npos;
        return n;
    }

    // Reads the alarm server's own record, with the decoded parameter and the listener, whereas
    // byPathArrived() reads that of the HTTP server. Tests call back() on the result, which needs
    // at least one match.
    std::vector<sim::AlarmServerRequest> picturesAsked(const char *operation) const
    {
        std::vector<sim::AlarmServerRequest> out;
        for (const auto &r : alarm->requests())
            if (r.operation == operation)
                out.push_back(r);
        return out;
    }

    // A password that only arrives whole when the parameter is percent-encoded
    // as a query component.
    const std::string password = "p&w+d=1/?%#";
    // Members are destroyed in reverse order, so each server goes before the object its handler
    // answers from.
    std::shared_ptr<sim::AlarmServer> alarm;
    std::unique_ptr<sim::HttpServer> http;
    std::shared_ptr<AlarmPictureServer> pictures;
    std::unique_ptr<sim::TcpServer> tcp;
    std::atomic<int32_t> serverIndex{0};
};

TEST_F(AlarmPictureWorkerTest, TcpRoadDrawsTheRectanglesAtTheScreensScaleAndStoresThePng)
{
    // A JPEG is sent so that the two outputs can be told apart: the result must hold these bytes
    // unchanged, while the store must receive a PNG.
    const QByteArray file = pictureFile("JPEG");
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    // The second rectangle's corners are given the wrong way round.
    std::vector<sim::Bytes> packets = AlarmPictureServer::chunks(bytes);
    // The rectangle packet goes in behind the first chunk, so it arrives in the middle of the
    // picture data and must not end up in the picture's bytes.
    packets.insert(packets.begin() + 1, AlarmPictureServer::rects({{10, 8, 30, 28}, {50, 40, 40, 20}}));
    sim::PictureScript script;
    script.steps = AlarmPictureServer::send(packets);
    pictures->setScript(script);

    // The message's own rectangles flag does not matter on this road.
    const AlarmPictureResult result = fetch(request(31, false, 20, "127.0.0.1"));
    ASSERT_EQ(result.picture, file);
    EXPECT_TRUE(result.hasPosition);
    // Corners become left, top, width and height, with the smaller value of each pair taken as the
    // start. The second packet entry 50,40 to 40,20 gives left 40, top 20, width 50 - 40 = 10 and
    // height 40 - 20 = 20.
    EXPECT_EQ(result.rects, (std::vector<AlarmRect>{{10, 8, 20, 20}, {40, 20, 10, 20}}));
    EXPECT_TRUE(http->requests().empty());

    // Declared before the database, so the database object is destroyed before the directory is
    // deleted.
    QTemporaryDir dir;
    // The user defaults outlive the temporary database, so a dbVer left there by another one is
    // removed before this one is opened.
    platform::UserDefaults::standard().remove("dbVer");
    const std::string path = dir.filePath(QStringLiteral("alarms.sqlite")).toStdString();
    DataBaseManager db(path);
    // The message has to be in the table before apply() runs, because the store callback only adds
    // a picture to it. Its nSaveID of 31 is what the query below finds as msg_id.
    AlarmMessage row;
    row.nDevID = kDevice;
    row.nSaveID = 31;
    row.llAlarmTime = kTime;
    ASSERT_TRUE(db.addAlarmInfo(row));
    // Generation, device and alarm must match those of the result, otherwise nothing is drawn or
    // stored. The callback hands the finished PNG to the database under the same two IDs.
    const auto shown = AlarmPictureWorker::apply(
        result, 1, kDevice, 31, 2.0,
        [&db](int32_t devID, int32_t alarmID, const QByteArray &png) { db.updataAlarmInfoImage(devID, alarmID, png); });
    ASSERT_TRUE(shown.has_value());

    // hex() turns the blob into printable digits, so its bytes survive the text output of the
    // sqlite3 program.
    std::string hex = wqtest::sqliteCli(path, "select hex(image_data) from alarm_info where msg_id = 31;");
    while (!hex.empty() && hex.back() == '\n')
        hex.pop_back();
    const QByteArray stored = QByteArray::fromHex(QByteArray::fromStdString(hex));
    ASSERT_TRUE(stored.startsWith("\x89PNG"));
    const QImage png = QImage::fromData(stored, "PNG");
    ASSERT_EQ(png.size(), QSize(128, 96)); // the picture's size times the scale
    wqtest::saveImage(png, "alarm-picture-rectangles");
    // Corners of both rectangles in canvas pixels, the line's middle on them.
    for (const QPoint corner : {QPoint(20, 16), QPoint(60, 56), QPoint(80, 40), QPoint(100, 80)}) {
        SCOPED_TRACE(::testing::PrintToString(std::make_pair(corner.x(), corner.y())));
        // Each point is a source corner times the scale of 2: the first rectangle runs from 10,8
        // to 30,28 and so from 20,16 to 60,56 on the canvas, the second from 40,20 to 50,40 and so
        // from 80,40 to 100,80.
        EXPECT_TRUE(isRed(png.pixel(corner)));
    }
    // Inside and outside stay the picture; the reversed one ends at x1 = 50.
    for (const QPoint plain : {QPoint(40, 36), QPoint(90, 60), QPoint(110, 80), QPoint(4, 4)}) {
        SCOPED_TRACE(::testing::PrintToString(std::make_pair(plain.x(), plain.y())));
        EXPECT_FALSE(isRed(png.pixel(plain)));
        // The points 40,36 and 90,60 lie inside the rectangles, which shows that only outlines are
        // drawn. At 110,80, right of the second one, a line would mean that its corners had not
        // been put in order.
        EXPECT_GT(qBlue(png.pixel(plain)), 150);
    }
}

TEST_F(AlarmPictureWorkerTest, TcpRoadWithoutARectanglePacketOrWithoutAServerGivesWhatItHas)
{
    sim::PictureScript script;
    const QByteArray file = pictureFile();
    script.steps = AlarmPictureServer::send(AlarmPictureServer::chunks(std::vector<uint8_t>(file.begin(), file.end())));
    pictures->setScript(script);
    AlarmPictureResult r = fetch(request(32, true, 20, "127.0.0.1"));
    EXPECT_EQ(r.picture, file);
    EXPECT_FALSE(r.hasPosition); // drawn as it came, whatever the message says
    EXPECT_TRUE(r.rects.empty());

    // No address, or a host name: an empty result at once.
    for (const std::optional<std::string> &ip : {std::optional<std::string>(), std::optional<std::string>("localhost")}) {
        r = fetch(request(33, true, 20, ip));
        EXPECT_TRUE(r.picture.isEmpty());
        EXPECT_FALSE(r.hasPosition);
        // Even an empty result names its device and alarm, so the receiver can still match it to
        // the request.
        EXPECT_EQ(r.devID, kDevice);
        EXPECT_EQ(r.alarmID, 33);
    }
    // Only the first fetch reached the picture server; the two without a usable address never
    // connected.
    EXPECT_EQ(pictures->requests().size(), 1u);
}

TEST_F(AlarmPictureWorkerTest, ByIdSendsTheRectangleKeysOnlyWhenTheMessageHasRectangles)
{
    AlarmPicture picture;
    picture.image = base64(pictureFile());
    // Three announced, two sent; the second with bx < tx and by < ty.
    picture.pSet = json::array({{{"tx", 5}, {"ty", 6}, {"bx", 15}, {"by", 26}}, {{"tx", 40}, {"ty", 30}, {"bx", 30}, {"by", 10}}});
    // The announced count is larger than the list. The result must follow the entries that are
    // there and not make up a third rectangle.
    picture.pCount = 3;
    alarm->setPicture(kDevice, 41, picture);

    AlarmPictureResult r = fetch(request(41, true));
    EXPECT_EQ(r.picture, pictureFile());
    EXPECT_TRUE(r.hasPosition);
    // The corners 5,6 and 15,26 give width 10 and height 20. The second entry runs backwards from
    // 40,30 to 30,10, so it starts at 30,10 and has the same size.
    EXPECT_EQ(r.rects, (std::vector<AlarmRect>{{5, 6, 10, 20}, {30, 10, 10, 20}}));
    // Both are drawn, nothing more.
    const auto drawn = AlarmPictureWorker::apply(r, 1, kDevice, 41, 1.0, {});
    ASSERT_TRUE(drawn);
    for (const QPoint corner : {QPoint(5, 6), QPoint(15, 26), QPoint(30, 10), QPoint(40, 30)})
        EXPECT_TRUE(isRed(drawn->image.pixel(corner))) << corner.x() << "," << corner.y();
    EXPECT_FALSE(isRed(drawn->image.pixel(50, 40)));
    // The whole object is compared, so an additional key would fail as well. The "version" of 2
    // belongs to the parameter and is not the request's own version, which is 1 here.
    json sent = picturesAsked("AlarmGetPictureByID").back().param;
    EXPECT_EQ(sent, json({{"dev_id", kDevice}, {"alarm_id", 41}, {"version", 2}, {"has_position", true},
                          {"alarm_time", kTime}, {"username", "admin"}, {"password", password}}));
    // Asked at the record server in use, as the message names no host.
    EXPECT_EQ(picturesAsked("AlarmGetPictureByID").back().listener, 0u);

    r = fetch(request(41, false));
    EXPECT_EQ(r.picture, pictureFile());
    // The picture set up on the server still has its rectangles; they must not appear in the
    // result of a request made without the flag.
    EXPECT_FALSE(r.hasPosition);
    EXPECT_TRUE(r.rects.empty());
    sent = picturesAsked("AlarmGetPictureByID").back().param;
    EXPECT_FALSE(sent.contains("has_position"));
    EXPECT_FALSE(sent.contains("alarm_time"));

    // The message's own host is asked when it names one.
    fetch(request(41, false, 1, "127.0.0.2"));
    EXPECT_EQ(picturesAsked("AlarmGetPictureByID").back().listener, 1u);
}

TEST_F(AlarmPictureWorkerTest, RedirectAsksTheNamedPeerOnceByPathWithEveryKeyAndThePath)
{
    AlarmPicture redirect;
    redirect.pSet = json::array({{{"tx", 1}, {"ty", 2}, {"bx", 3}, {"by", 4}}});
    redirect.server = "127.0.0.4";
    // The space and the non-ASCII letter show that the path survives both its way out in the first
    // reply and its way back in the second request.
    redirect.path = "/pictures/gate ü/41.png";
    alarm->setPicture(kDevice, 42, redirect);
    AlarmPicture held;
    held.image = base64(pictureFile());
    alarm->addPathPicture(*redirect.path, held);

    const AlarmPictureResult r = fetch(request(42, true));
    EXPECT_EQ(r.picture, pictureFile());
    EXPECT_TRUE(r.hasPosition);
    // The corners 1,2 and 3,4 give width 2 and height 2. The picture held under the path has no
    // rectangles of its own, so a result built from the second reply alone would have none.
    EXPECT_EQ(r.rects, (std::vector<AlarmRect>{{1, 2, 2, 2}})); // from the first reply
    const auto byPath = picturesAsked("AlarmGetPictureByPath");
    ASSERT_EQ(byPath.size(), 1u);
    EXPECT_EQ(byPath[0].listener, 3u);
    json expected = picturesAsked("AlarmGetPictureByID").back().param;
    expected["path"] = *redirect.path;
    // The second request repeats the first one's parameter, account included, and adds only the
    // path.
    EXPECT_EQ(byPath[0].param, expected);
}

TEST_F(AlarmPictureWorkerTest, EveryFailureGivesAnEmptyResult)
{
    // A case's fault is set on listener 3 when the second request is expected and on listener 0
    // otherwise, so it hits the step the case is about.
    struct Case {
        const char *name;
        AlarmPicture picture;
        HttpFault fault = HttpFault::None;
        bool byPathAsked = false;
    };
    auto redirect = [](std::optional<std::string> server, std::optional<std::string> path) {
        AlarmPicture p;
        p.server = std::move(server);
        p.path = std::move(path);
        return p;
    };
    AlarmPicture notBase64;
    notBase64.image = "!!!!";
    AlarmPicture noImage;
    AlarmPicture notUtf8 = redirect("127.0.0.4", std::nullopt);
    // The bytes 0xff and 0xfe occur in no UTF-8 text, so they are handed over as finished Base64
    // instead of going through the path member. The length of 4 is given explicitly.
    notUtf8.rawParam = sim::toBase64(std::string("\xff\xfe/x", 4));
    const std::vector<Case> cases = {
        {"result 1 without a picture", noImage},
        {"a picture that is not Base64", notBase64},
        {"result 0 without a server", redirect(std::nullopt, "/x")},
        {"result 0 without a path", redirect("127.0.0.4", std::nullopt)},
        {"a path that is not UTF-8", notUtf8},
        {"a server that would steer the URL", redirect("127.0.0.4:1/evil?x=", "/x")},
        {"ByPath refuses", redirect("127.0.0.4", "/nothing-here"), HttpFault::None, true},
        {"ByPath answers an empty body", redirect("127.0.0.4", "/x"), HttpFault::EmptyBody, true},
        {"an empty body", noImage, HttpFault::EmptyBody},
        {"a body that is not JSON", noImage, HttpFault::NotJson},
    };
    int32_t alarmId = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new ID for each case, 51 to 60, keeps a picture set for an earlier case from
        // answering.
        ++alarmId;
        alarm->setPicture(kDevice, alarmId, c.picture);
        // The HTTP server's record grows through the whole test, so only the difference shows what
        // this case sent.
        const size_t before = byPathArrived();
        if (c.byPathAsked)
            http->setFault(3, c.fault);
        else
            http->setFault(0, c.fault);
        const AlarmPictureResult r = fetch(request(alarmId, true));
        http->setFault(0, HttpFault::None);
        http->setFault(3, HttpFault::None);
        EXPECT_TRUE(r.picture.isEmpty());
        EXPECT_EQ(r.alarmID, alarmId);
        EXPECT_EQ(r.generation, 1);
        // Cases that fail on the first reply must not send a second request: half a redirect, an
        // unreadable path or a server value that is more than an address ends the retrieval there.
        EXPECT_EQ(byPathArrived() - before, c.byPathAsked ? 1u : 0u);
    }

    // No server answers at all.
    for (size_t i = 0; i < 4; ++i)
        http->setFault(i, HttpFault::Drop);
    EXPECT_TRUE(fetch(request(41, true)).picture.isEmpty());
    // The index moves only when another server answers. Here none did, and the empty and non-JSON
    // bodies before came from a server that was reached, so it is still 0.
    EXPECT_EQ(serverIndex.load(), 0);
}

TEST_F(AlarmPictureWorkerTest, ATransportErrorMovesToTheFirstRecordServerThatAnswers)
{
    AlarmPicture picture;
    picture.image = base64(pictureFile());
    alarm->setPicture(kDevice, 60, picture);
    http->setFault(0, HttpFault::Drop);
    SdkSettings s = SdkSettings::current();
    // The message's host is listed, so the host check lets it through and only the failed
    // connection is left to explain the failover.
    s.alarmPictureHosts = {"127.0.0.9"};
    SdkSettings::set(s);
    // Nothing listens at the message's host on the alarm port.
    const AlarmPictureResult r = fetch(request(60, false, 1, "127.0.0.9"));
    EXPECT_EQ(r.picture, pictureFile());
    // After the message's host, record server 0 drops the request too and server 1 answers; its
    // index is kept for later fetches.
    EXPECT_EQ(serverIndex.load(), 1);
}

TEST_F(AlarmPictureWorkerTest, HostsOutsideThePictureHostsAreWarnedAboutAndRefusedOnRequest)
{
    AlarmPicture picture;
    picture.image = base64(pictureFile());
    alarm->setPicture(kDevice, 61, picture);
    AlarmPicture redirect;
    redirect.server = "127.0.0.4";
    redirect.path = "/p";
    alarm->setPicture(kDevice, 62, redirect);
    alarm->addPathPicture("/p", picture);
    {
        wqtest::LogCapture warnings("127.0.0.4 is not among the alarm picture hosts");
        EXPECT_EQ(fetch(request(61, false, 1, "127.0.0.4")).picture, pictureFile());
        EXPECT_EQ(fetch(request(62, false)).picture, pictureFile());
        // One warning comes from the host named in the message and one from the host named in the
        // redirect; under this policy both pictures are still fetched.
        EXPECT_EQ(warnings.hits(), 2);
    }
    // This copy is changed again further down, so the "refuse" policy still holds when the host
    // has been added to the list.
    SdkSettings s = SdkSettings::current();
    s.alarmPictureHostPolicy = "refuse";
    SdkSettings::set(s);
    const size_t asked = http->requests().size();
    EXPECT_TRUE(fetch(request(61, false, 1, "127.0.0.4")).picture.isEmpty());
    EXPECT_EQ(http->requests().size(), asked); // nothing sent there
    EXPECT_TRUE(fetch(request(62, false)).picture.isEmpty());
    // The redirect's first request still goes to the record server and only the second one is held
    // back. The one entry counted here is from the fetch made before the policy changed.
    EXPECT_EQ(picturesAsked("AlarmGetPictureByPath").size(), 1u);
    s.alarmPictureHosts = {"127.0.0.4"};
    SdkSettings::set(s);
    // Under the same policy, listing the host is enough to let the redirect through.
    EXPECT_EQ(fetch(request(62, false)).picture, pictureFile());
}

TEST_F(AlarmPictureWorkerTest, ASupersededResultIsDroppedAndTheCurrentOneReachesTheMainQueue)
{
    AlarmPicture picture;
    picture.image = base64(pictureFile());
    alarm->setPicture(kDevice, 70, picture);
    // Generation 2 is already current before either request starts, so the result of generation 1
    // is outdated whenever it arrives. The shared pointer keeps the value alive for as long as a
    // worker holds the check.
    auto current = std::make_shared<std::atomic<int32_t>>(2);
    auto index = std::make_shared<std::atomic<int32_t>>(0);
    std::vector<int32_t> delivered;
    bool onMain = true;
    for (const int32_t generation : {1, 2}) {
        AlarmPictureRequest r = request(70, false);
        r.generation = generation;
        AlarmPictureWorker::start(
            r, index, [current](int32_t g) { return g == current->load(); },
            [&](const AlarmPictureResult &result) {
                onMain = onMain && platform::Dispatch::isMainThread();
                delivered.push_back(result.generation);
            });
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return !delivered.empty(); }, 15s));
    // The first delivery does not prove that the other request is finished. Waiting for idle
    // workers and then draining the main queue gives an outdated result its chance to appear
    // before the list is compared.
    ASSERT_TRUE(platform::Dispatch::waitForIdle(15s));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<int32_t>{2});
    EXPECT_TRUE(onMain);
}

TEST_F(AlarmPictureWorkerTest, ApplyIgnoresOtherRequestsAndPicturesThatDoNotDecode)
{
    AlarmPictureResult r;
    r.devID = kDevice;
    r.alarmID = 80;
    r.generation = 3;
    r.picture = pictureFile();
    int stored = 0;
    const auto store = [&stored](int32_t, int32_t, const QByteArray &) { ++stored; };
    // Each of the three calls differs from the result in exactly one of generation, device and
    // alarm; a single mismatch is enough to drop it before anything is stored.
    EXPECT_FALSE(AlarmPictureWorker::apply(r, 4, kDevice, 80, 1.0, store));
    EXPECT_FALSE(AlarmPictureWorker::apply(r, 3, kDevice + 1, 80, 1.0, store));
    EXPECT_FALSE(AlarmPictureWorker::apply(r, 3, kDevice, 81, 1.0, store));
    EXPECT_EQ(stored, 0);

    // Without rectangles the picture is kept as it came, re-encoded as PNG.
    const auto plain = AlarmPictureWorker::apply(r, 3, kDevice, 80, 2.0, store);
    ASSERT_TRUE(plain);
    // The scale of 2.0 has no effect without the rectangles flag, so the size stays 64 x 48.
    EXPECT_EQ(plain->image.size(), QSize(64, 48));
    EXPECT_TRUE(plain->encoded.startsWith("\x89PNG"));
    EXPECT_EQ(stored, 1);

    // With the flag and no rectangle it is redrawn at the scale, undrawn.
    r.hasPosition = true;
    const auto redrawn = AlarmPictureWorker::apply(r, 3, kDevice, 80, 2.0, store);
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->image.size(), QSize(128, 96));
    // A pixel near the corner would be red if an empty rectangle list led to an outline around the
    // canvas or at its origin.
    EXPECT_FALSE(isRed(redrawn->image.pixel(1, 1)));

    r.picture = QByteArray("not a picture");
    EXPECT_FALSE(AlarmPictureWorker::apply(r, 3, kDevice, 80, 1.0, store));
    r.picture.clear();
    EXPECT_FALSE(AlarmPictureWorker::apply(r, 3, kDevice, 80, 1.0, store));
    // The two calls that gave a picture stored one each; undecodable and empty data never reach
    // the store.
    EXPECT_EQ(stored, 2);
}

} // namespace
