// SDK utilities: pattern checks, URL encoding, documents-folder test, server
// names, dates as milliseconds, random numbers, image saving, gradients and
// the one-button alert.
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/SdkSettings.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QSizeF>

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

struct PatternRow {
    // Optional, so that a missing text and an empty one can be told apart: isNumber accepts "" but
    // not a missing text.
    std::optional<std::string> text;
    bool expected;
};

void checkTable(bool (*check)(const std::optional<std::string> &), const std::vector<PatternRow> &rows)
{
    for (const auto &row : rows) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(row.text ? "\"" + *row.text + "\"" : std::string("(none)"));
        EXPECT_EQ(check(row.text), row.expected);
    }
}

} // namespace

TEST(FunctionTools, IsIPMatchesTheWholeTextOnly)
{
    // Each part has one to three digits and a value up to 255. "01" passes as two digits, while
    // "001" does not. The row with a final newline matters because "$" in many pattern dialects
    // also matches just before one.
    checkTable(&FunctionTools::isIP,
        {
            { "192.168.1.1", true },
            { "01.2.3.4", true },
            { "0.0.0.0", true },
            { "255.255.255.255", true },
            { "99.100.199.250", true },
            { "256.1.1.1", false },
            { "001.2.3.4", false }, // three digits must be 100..255
            { "1.2.3", false },
            { "1.2.3.4.5", false },
            { " 1.2.3.4", false },
            { "1.2.3.4 ", false },
            { "1.2.3.4\n", false },
            { "a.b.c.d", false },
            { "camera.example.com", false },
            { "", false },
            { std::nullopt, false },
        });
}

TEST(FunctionTools, IsLanIPKnowsThePrivateRangesWithoutRangeTests)
{
    checkTable(&FunctionTools::isLanIP,
        {
            { "127.0.0.1", true },
            { "10.0.0.1", true },
            { "10.999.1.1", true }, // parts are not range-tested
            { "172.16.0.1", true },
            { "172.31.0.1", true },
            { "172.32.0.1", false },
            { "172.15.0.1", false },
            { "192.168.0.10", true },
            { "192.169.0.10", false },
            { "127.0.0.2", false },
            { "8.8.8.8", false },
            { "10.1.1.1 ", false },
            { std::nullopt, false },
        });
}

TEST(FunctionTools, DigitPhoneAndEmailPatterns)
{
    // Zero or more digits, so the empty text passes; callers that need a value have to test for
    // that themselves.
    checkTable(&FunctionTools::isNumber,
        {
            { "", true },
            { "0123456789", true },
            { "12a", false },
            { "-1", false },
            { " 1", false },
            { std::nullopt, false },
        });
    // Exactly 11 digits over the whole text, and the second digit matters: 138, 158 and 188 pass
    // while 128 fails.
    checkTable(&FunctionTools::isPhoneNumber,
        {
            { "13812345678", true },
            { "15812345678", true },
            { "18812345678", true },
            { "12812345678", false },
            { "138123456789", false }, // 12 characters, though it holds a match
            { "x13812345678", false },
            { "1381234567", false },
            { std::nullopt, false },
        });
    // Unlike the other checks this one searches inside the text, so true means that an address
    // occurs in it, not that the text is one.
    checkTable(&FunctionTools::isEmail,
        {
            { "user@example.com", true },
            { "first.last+tag@mail.example.org", true },
            { "write to user@example.com today", true }, // found anywhere
            { "user@example", false },
            { "@example.com", false },
            { "user example.com", false },
            { "", false },
            { std::nullopt, false },
        });
}

TEST(FunctionTools, UrlEncodeEscapesAllButUnreserved)
{
    // A blank becomes %20 and not "+", and the hex digits are upper case.
    EXPECT_EQ(FunctionTools::urlEncode("a b!*'();:@&=+$,/?%#[]"),
        "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(FunctionTools::urlEncode("AZaz09-._~"), "AZaz09-._~");
    // Escaping works on UTF-8 bytes, so one character of three bytes becomes three escapes.
    EXPECT_EQ(FunctionTools::urlEncode("\xe6\x91\x84"), "%E6%91%84");
    EXPECT_EQ(FunctionTools::urlEncode(""), "");
}

TEST(FunctionTools, FileTestStaysInsideTheDocumentsFolder)
{
    const QString docs = QString::fromStdString(FunctionTools::documentsFolder());
    // Checked before anything is created, so the test cannot write into a real home folder.
    ASSERT_TRUE(docs.startsWith(QString::fromStdString(wqtest::tempHome())));
    ASSERT_TRUE(QDir().mkpath(docs));
    QFile file(docs + "/snap.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A file one level up that a crafted name could reach.
    QFile outside(docs + "/../outside.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    // The file outside the folder really exists, as do the folders behind "." and "..". Their
    // false results therefore come from refusing the name, not from a missing file.
    const struct {
        const char *name;
        bool exists;
    } rows[] = { { "snap.jpg", true }, { "other.jpg", false }, { "../outside.txt", false }, { "..", false },
        { ".", false }, { "", false }, { "/etc/passwd", false } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FunctionTools::isFileExit(row.name), row.exists);
    }
}

TEST(FunctionTools, PointTestsIncludeTheEdges)
{
    // Covers x from 10 to 40 and y from 20 to 60. The corners (10, 20) and (40, 60) belong to it,
    // while 40.01 and 9.99 fall just outside.
    const QRectF area(10, 20, 30, 40);
    EXPECT_TRUE(FunctionTools::isPiont(QPointF(10, 20), area));
    EXPECT_TRUE(FunctionTools::isPiont(QPointF(40, 60), area));
    EXPECT_FALSE(FunctionTools::isPiont(QPointF(40.01, 60), area));
    EXPECT_FALSE(FunctionTools::isPiont(QPointF(9.99, 30), area));
    // A size alone stands for a rectangle that begins at (0, 0).
    const QSizeF size(30, 40);
    EXPECT_TRUE(FunctionTools::isPiont(QPointF(0, 0), size));
    EXPECT_TRUE(FunctionTools::isPiont(QPointF(30, 40), size));
    EXPECT_FALSE(FunctionTools::isPiont(QPointF(-0.5, 10), size));
}

TEST(FunctionTools, ServerNamesComeFromTheSettings)
{
    // Each server gets its own address, so a getter that reads the wrong field is noticed.
    SdkSettings s;
    s.previewServer = "127.0.0.11";
    s.alarmServer = "127.0.0.12";
    s.alarmRecServer1 = "127.0.0.13";
    s.alarmRecServer2 = "127.0.0.14";
    s.alarmPort = 18888;
    SdkSettings::set(s);
    EXPECT_EQ(FunctionTools::getPreviewServer(), "127.0.0.11");
    EXPECT_EQ(FunctionTools::getAlarmServer(), "127.0.0.12");
    // Index 2 gives the alarm server, not alarmRecServer2. That one is the fallback for any index
    // other than 1 and 2, including 0 and negative ones.
    const struct {
        int32_t index;
        const char *host;
    } rows[] = { { 1, "127.0.0.13" }, { 2, "127.0.0.12" }, { 0, "127.0.0.14" }, { 3, "127.0.0.14" },
        { -1, "127.0.0.14" } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(FunctionTools::getAlarmRecServer(row.index), row.host);
    }
    EXPECT_EQ(FunctionTools::getAlarmPort(), 18888u);
    // Brings back the default port checked next, and also cleans up, since these tests have no
    // fixture to do it.
    SdkSettings::reset();
    EXPECT_EQ(FunctionTools::getAlarmPort(), 8888u);
}

TEST(FunctionTools, DatesAsMillisecondsCutTowardZero)
{
    EXPECT_EQ(FunctionTools::longLongFromDate(1.0), 1000);
    EXPECT_EQ(FunctionTools::longLongFromDate(1.0009), 1000);
    // -1000.9 is cut to -1000; rounding down would give -1001.
    EXPECT_EQ(FunctionTools::longLongFromDate(-1.0009), -1000);
    // The result does not fit in 32 bits, so the conversion has to be made in 64.
    EXPECT_EQ(FunctionTools::longLongFromDate(1700000000.123), 1700000000123);
}

TEST(FunctionTools, RandomNumbersStayInTheirRange)
{
    std::set<int32_t> seen;
    // Both ends belong to the range. With 2000 even draws the chance that one of nine values never
    // comes up is about 1 in 10^101, so the count below does not fail by bad luck.
    for (int i = 0; i < 2000; ++i) {
        const int32_t n = FunctionTools::getRandomNumber(1, 9);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 9);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 9u); // every config ID 1..9 comes up
    EXPECT_EQ(FunctionTools::getRandomNumber(5, 5), 5);
    // The whole 32-bit range: a span of 0 adds the value whole, no overflow.
    for (int i = 0; i < 10; ++i)
        (void)FunctionTools::getRandomNumber(INT32_MIN, INT32_MAX);
}

TEST(FunctionTools, SaveImageWritesPngOrJpegAndReportsFailure)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString dir = QString::fromStdString(wqtest::tempHome()) + "/saved";
    ASSERT_TRUE(QDir().mkpath(dir));

    // Reads the first four bytes, which tell the real format whatever the file is called. A file
    // that cannot be opened gives an empty array, which matches neither signature.
    auto magic = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    };
    // Only a name that ends in lower-case ".png" is written as PNG. "b.PNG", a name without a
    // suffix and "e.png.jpg" all become JPEG.
    const struct {
        const char *name;
        bool png;
    } rows[] = { { "a.png", true }, { "b.PNG", false }, { "c.jpg", false }, { "d", false },
        { "e.png.jpg", false } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir + "/" + row.name;
        EXPECT_TRUE(FunctionTools::SaveImage(image, path.toStdString()));
        const QByteArray head = magic(path);
        if (row.png)
            EXPECT_EQ(head, QByteArray("\x89PNG", 4));
        else
            EXPECT_EQ(head.left(2), QByteArray("\xff\xd8", 2));
        EXPECT_FALSE(QImage(path).isNull());
    }

    EXPECT_FALSE(FunctionTools::SaveImage(QImage(), (dir + "/null.png").toStdString()));
    EXPECT_FALSE(FunctionTools::SaveImage(image, std::string()));
    EXPECT_FALSE(FunctionTools::SaveImage(image, std::nullopt));
    // A write that cannot happen is reported, not claimed.
    EXPECT_FALSE(FunctionTools::SaveImage(image, (dir + "/missing/folder/x.png").toStdString()));
    // The path names an existing folder, which cannot be opened as a file for writing.
    EXPECT_FALSE(FunctionTools::SaveImage(image, dir.toStdString()));
}

TEST(FunctionTools, GradientLineShadesTheLeftFortyPercent)
{
    const QImage image = FunctionTools::gradientLine(QSizeF(200, 10));
    ASSERT_FALSE(image.isNull());
    // The size is given in logical units and the image may hold more pixels, so widths and sample
    // points are multiplied by this ratio.
    const qreal scale = image.devicePixelRatio();
    EXPECT_EQ(image.width(), int(200 * scale));
    auto alphaAt = [&](double x) { return image.pixelColor(int(x * scale), int(5 * scale)).alphaF(); };
    // Alpha runs from 0.3 at the left edge to 0.6 at 40 percent of the width, x = 80. Halfway, at
    // 40, it is 0.45. The tolerances allow for 8-bit alpha and for sampling beside the exact
    // point.
    EXPECT_NEAR(alphaAt(0), 0.3, 0.02);
    EXPECT_NEAR(alphaAt(40), 0.45, 0.03); // halfway to the second stop
    EXPECT_NEAR(alphaAt(79), 0.6, 0.02);
    EXPECT_EQ(alphaAt(81), 0.0); // not extended beyond the end stop
    EXPECT_EQ(alphaAt(199), 0.0);
    const QColor c = image.pixelColor(0, 0);
    EXPECT_LE(c.red(), 5); // a near-black shade
    wqtest::saveImage(image, "connect-gradient-line");

    // Each colour has four components, so two stops need two locations and eight components. A
    // single stop, four components for two stops, and a width of zero each give a null image.
    EXPECT_TRUE(FunctionTools::gradientImageWithSize(QSizeF(10, 10), { 0.0 }, { 0, 0, 0, 1, 0, 0, 0, 1 }, 1)
                    .isNull());
    EXPECT_TRUE(
        FunctionTools::gradientImageWithSize(QSizeF(10, 10), { 0.0, 1.0 }, { 0, 0, 0, 1 }, 2).isNull());
    EXPECT_TRUE(
        FunctionTools::gradientImageWithSize(QSizeF(0, 10), { 0.0, 1.0 }, { 0, 0, 0, 1, 0, 0, 0, 1 }, 2)
            .isNull());
}

TEST(FunctionTools, AlertHasOneLocalisedButton)
{
    // Looks for visible boxes only, since a closed box may still be among the top-level widgets
    // for a while. The title is the key, so each alert in this test has its own.
    auto findBox = [](const QString &title) -> QMessageBox * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->windowTitle() == title)
                return box;
        }
        return nullptr;
    };

    FunctionTools::showAlertTitle("Notice", "Device offline");
    QMessageBox *box = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (box = findBox("Notice")) != nullptr; }));
    EXPECT_EQ(box->text(), "Device offline");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "OK");
    box->buttons().front()->click();
    EXPECT_TRUE(wqtest::waitUntil([&] { return findBox("Notice") == nullptr; }));

    // Answers for the button's key alone and returns an empty text for any other.
    FunctionTools::setLocalizer([](const std::string &key) {
        return key == "btnOK" ? QString::fromUtf8("\xe7\xa1\xae\xe5\xae\x9a") : QString();
    });
    FunctionTools::showAlertTitle("Notice 2", "x");
    ASSERT_TRUE(wqtest::waitUntil([&] { return (box = findBox("Notice 2")) != nullptr; }));
    EXPECT_EQ(box->buttons().front()->text(), QString::fromUtf8("\xe7\xa1\xae\xe5\xae\x9a"));
    box->close();
    // The localizer outlives this call, so it is cleared to keep the translated button out of
    // later alerts.
    FunctionTools::setLocalizer({});

    // The application shows the alert itself, inside its window.
    std::vector<std::pair<QString, QString>> shown;
    // While a presenter is set it receives the title and message, and no message box appears.
    FunctionTools::setAlertPresenter(
        [&](const QString &title, const QString &message) { shown.emplace_back(title, message); });
    FunctionTools::showAlertTitle("Notice 3", "y");
    // Removed before the checks, because it captures the local list by reference and must not stay
    // behind when the test ends.
    FunctionTools::setAlertPresenter({});
    EXPECT_EQ(shown, (std::vector<std::pair<QString, QString>> { { "Notice 3", "y" } }));
    EXPECT_EQ(findBox("Notice 3"), nullptr);
}

TEST(FunctionTools, AddressOnlyLoginPlaceholdersGiveNoHandle)
{
    // Both functions return null even with a complete set of arguments, so callers must not expect
    // a handle from a login by address alone.
    EXPECT_EQ(FunctionTools::getLoginHandleFromMR(10001, "10001.relay.test", 5656, "admin", "pw"), nullptr);
    EXPECT_EQ(FunctionTools::getLoginHandle(10001, "127.0.0.1", 5656, "admin", "pw"), nullptr);
}
