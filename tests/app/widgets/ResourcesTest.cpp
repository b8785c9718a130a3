// The built-in pictures and string tables: look-up by name in every form the
// screens use, a missing picture or key is logged once and never crashes,
// and the English and Chinese tables hold the same keys.
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UILabel.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <map>

namespace {

// Reads the table from the source tree and not through Localization, so the tests that use it
// check the file itself. A file that can't be opened, or that isn't a JSON object, gives an empty
// list, so a caller must check for that before it compares two lists.
QStringList keysOf(const QString &language)
{
    QFile file(QString::fromStdString(wqtest::sourceDir()) + QStringLiteral("/resources/strings/") + language
        + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
    keys.sort();
    return keys;
}

} // namespace

// The bare name is the reference, and it must load first: two null images would compare equal and
// the loop would prove nothing. A file suffix, a scale mark with or without the suffix, and a
// leading directory must all lead to that same picture.
TEST(ImageLoader, FindsAPictureByAnyFormOfItsName)
{
    const QImage plain = ImageLoader::imageNamed("btn_qr_scan");
    ASSERT_FALSE(plain.isNull());
    for (const char *name : { "btn_qr_scan.png", "btn_qr_scan@2x.png", "btn_qr_scan@3x", "BTN_QR_SCAN.PNG",
             "images/btn_qr_scan.png" }) {
        SCOPED_TRACE(name);
        const QImage image = ImageLoader::imageNamed(QString::fromLatin1(name));
        // The upper-case form is the one entry that must not be found, so it leaves the loop
        // before the comparison with the reference.
        if (QString::fromLatin1(name).startsWith(QLatin1String("BTN"))) {
            EXPECT_TRUE(image.isNull()); // names are case-sensitive, as on the phone
            continue;
        }
        EXPECT_EQ(image, plain);
    }
}

TEST(ImageLoader, EveryListedNameHasAPicture)
{
    QFile list(QString::fromStdString(wqtest::sourceDir()) + QStringLiteral("/resources/images/names.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
    // Dropping empty parts keeps the newline at the end of the list from counting as a picture
    // without a name.
    const QStringList names = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Guards against an empty or cut-off list, with which the loop below would find nothing
    // missing and pass.
    ASSERT_GT(names.size(), 100);
    const QStringList built = ImageLoader::imageNames();
    QStringList missing;
    for (const QString &name : names) {
        // A name has to be both listed by the loader and loadable. Failures are gathered, so one
        // run reports every missing picture and not just the first.
        if (!built.contains(name) || ImageLoader::imageNamed(name).isNull())
            missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();

    // A sheet of the icons for a person to look at.
    const int cell = 56;
    const int columns = 16;
    // The row count is rounded up so that a part-filled last row still fits: 101 names give (101 +
    // 15) / 16 = 7 rows, a sheet 392 pixels high.
    QImage sheet(columns * cell, int((names.size() + columns - 1) / columns) * cell,
        QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(200, 200, 200));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The division by the column count comes before the multiplication, so it yields a whole
        // row. Picture 17 is in column 1, row 1, and its box starts at (60, 60); 48 pixels and a
        // margin of 4 on both sides fill the cell of 56. The picture is stretched to the box
        // whatever its own shape.
        const QRectF box(double(i % columns * cell) + 4, double(i / columns * cell) + 4, 48, 48);
        const QImage image = ImageLoader::imageNamed(names[i]);
        p.drawImage(box, image);
    }
    p.end();
    EXPECT_FALSE(wqtest::saveImage(sheet, "widgets_image_sheet").empty());
}

// The weight of a picture's opaque pixels across: below 0.5 it leans left.
double horizontalCentre(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            // Each column counts at its middle, so an evenly opaque picture comes out at exactly
            // 0.5: for a width of 2, (0.5 + 1.5) / 2 / 2.
            sum += a * (x + 0.5);
            weight += a;
        }
    // A fully transparent picture has no weight to divide by. It gives 0.5, which fails both of
    // the strict comparisons made with this result.
    return weight > 0 ? sum / weight / image.width() : 0.5;
}

TEST(ImageLoader, ForwardAndBackButtonsPointTheirOwnWays)
{
    // Each pair: the picture that means "forwards" and the one that means
    // "back". A forwards arrow |> has its triangle, the heavier part, on
    // the left of its bar; each is the other one mirrored.
    const char *const pairs[][2] = {
        { "btn_playback_next", "btn_playback_last" },
        { "btn_playback_next_click", "btn_playback_last_click" },
        { "btn_play_next_normal", "btn_play_prev_normal" },
        { "btn_play_next_pressed", "btn_play_prev_pressed" },
    };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " / " + pair[1]);
        const QImage forwards = ImageLoader::imageNamed(QString::fromLatin1(pair[0]));
        const QImage back = ImageLoader::imageNamed(QString::fromLatin1(pair[1]));
        ASSERT_FALSE(forwards.isNull());
        ASSERT_FALSE(back.isNull());
        EXPECT_NE(forwards, back);
        EXPECT_LT(horizontalCentre(forwards), 0.5);
        EXPECT_GT(horizontalCentre(back), 0.5);
        // Flips left to right only. Both sides are brought to one format, so that the loop below
        // compares like with like.
        const QImage mirrored = forwards.mirrored(true, false).convertToFormat(QImage::Format_ARGB32);
        const QImage b = back.convertToFormat(QImage::Format_ARGB32);
        // The loop reads the mirrored picture at the other one's coordinates, so the sizes must
        // agree before it starts.
        ASSERT_EQ(mirrored.size(), b.size());
        int apart = 0;
        // Adds one for each pixel whose opacity differs by more than half the range, so soft edges
        // that don't mirror exactly are let through. Colour isn't compared.
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                apart += std::abs(qAlpha(mirrored.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 128;
        // Fewer than one pixel in fifty may differ: in a picture of 40 x 40 the limit is 32, so 31
        // pass and 32 fail.
        EXPECT_LT(apart, b.width() * b.height() / 50);
    }
}

// The name with and without its suffix counts as one missing picture: both look-ups and the
// hasImage question together may leave a single line. The capture has to exist before the first
// look-up, or that line would go by unseen.
TEST(ImageLoader, MissingPictureIsANullImageAndOneLogLine)
{
    wqtest::LogCapture log(QStringLiteral("no_such_picture"));
    EXPECT_TRUE(ImageLoader::imageNamed("no_such_picture.png").isNull());
    EXPECT_TRUE(ImageLoader::imageNamed("no_such_picture").isNull());
    EXPECT_TRUE(ImageLoader::imageNamed("").isNull());
    EXPECT_FALSE(ImageLoader::hasImage("no_such_picture"));
    EXPECT_EQ(log.hits(), 1);
}

// The loaded table is shared by the whole process, and L reads whichever was loaded last. That is
// why the test loads English again at its end.
TEST(Localization, TablesByLanguageAndMissingKeys)
{
    ASSERT_TRUE(Localization::load(QStringLiteral("en")));
    EXPECT_EQ(Localization::language(), QStringLiteral("en"));
    EXPECT_EQ(L("btnOK"), QStringLiteral("OK"));
    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    EXPECT_EQ(Localization::language(), QStringLiteral("cn"));
    EXPECT_EQ(L("btnOK"), QString::fromUtf8("确定"));

    // An unknown language leaves the table as it was.
    EXPECT_FALSE(Localization::load(QStringLiteral("fr")));
    EXPECT_EQ(Localization::language(), QStringLiteral("cn"));

    {
        wqtest::LogCapture log(QStringLiteral("noSuchKeyAnywhere"));
        // A missing key comes back as its own text, through the literal and the QString form
        // alike, and the two share one log line.
        EXPECT_EQ(L("noSuchKeyAnywhere"), QStringLiteral("noSuchKeyAnywhere"));
        EXPECT_EQ(L(QStringLiteral("noSuchKeyAnywhere")), QStringLiteral("noSuchKeyAnywhere"));
        EXPECT_EQ(log.hits(), 1);
    }
    EXPECT_EQ(Localization::languages(), (QStringList { QStringLiteral("cn"), QStringLiteral("en") }));
    ASSERT_TRUE(Localization::load(QStringLiteral("en")));
}

TEST(Localization, BothTablesHoldTheSameKeys)
{
    const QStringList en = keysOf(QStringLiteral("en"));
    const QStringList cn = keysOf(QStringLiteral("cn"));
    // Two unreadable files would give two empty, equal lists, so one side must be shown to hold
    // something first.
    ASSERT_FALSE(en.isEmpty());
    EXPECT_EQ(en, cn);
    EXPECT_TRUE(en.contains(QStringLiteral("lanName")));
}

// A Chinese text that is the English one word for word was never
// translated ("当前模式： Station").
TEST(Localization, TheChineseTableTranslatesEveryText)
{
    // An ASSERT can't be used in a lambda that returns a value, because it leaves with a bare
    // return. A failed open is recorded here, and the size check after the calls stops the test if
    // the English table came back empty.
    auto tableOf = [](const char *language) {
        QFile file(QString::fromStdString(wqtest::sourceDir()) + QStringLiteral("/resources/strings/")
            + QString::fromLatin1(language) + QStringLiteral(".json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const QJsonObject en = tableOf("en");
    const QJsonObject cn = tableOf("cn");
    ASSERT_GT(en.size(), 100);
    QStringList untranslated;
    for (auto it = cn.begin(); it != cn.end(); ++it) {
        const QString text = it.value().toString();
        // Equal texts count only if they hold a Latin letter, so one made of digits or signs may
        // be the same in both. A key absent from the English table reads as empty there and isn't
        // reported here.
        if (text == en.value(it.key()).toString() && text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            untranslated << it.key() + QStringLiteral(": ") + text;
    }
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(QStringLiteral(", ")).toStdString();
}

// A key written twice in a table (two screens adding the same key) would
// leave one of its texts unseen: the reader keeps whichever comes last.
TEST(Localization, EachTableHoldsEachKeyOnce)
{
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        QFile file(QString::fromStdString(wqtest::sourceDir()) + QStringLiteral("/resources/strings/")
            + QString::fromLatin1(language) + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::map<std::string, int> seen;
        const QByteArray text = file.readAll();
        // The callback sees each key as it is read, before a repeated one overwrites the earlier
        // entry in the finished object, where the repeat could no longer be noticed. Depth 1 means
        // the keys of the outermost object. Returning true keeps everything in the parsed result.
        const nlohmann::json table = nlohmann::json::parse(text.begin(), text.end(),
            [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json &parsed) {
                if (event == nlohmann::json::parse_event_t::key && depth == 1)
                    ++seen[parsed.get<std::string>()];
                return true;
            });
        ASSERT_TRUE(table.is_object());
        ASSERT_GT(seen.size(), 100u);
        for (const auto &[key, count] : seen)
            EXPECT_EQ(count, 1) << key;
    }
}

TEST(Localization, ChineseTextRendersWithACjkFont)
{
    // The test needs at least one installed font that covers simplified Chinese, and fails without
    // one.
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    ASSERT_FALSE(cjk.isEmpty());
    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    auto window = widgetstest::phoneWindow();
    const char *keys[]
        = { "btnOK", "btnCancel", "lblPlsEnterPassword", "noticeGetConfigFail", "lblHoldToTalk" };
    int y = 20;
    for (const char *key : keys) {
        auto *label = new UILabel(window.get());
        label->setFont(systemFontOfSize(18));
        label->setText(L(key));
        label->setGeometry(20, y, 335, 30);
        label->show();
        y += 40;
    }
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    bool covered = false;
    // One family with a glyph for the first character of the Chinese "btnOK" is enough. The
    // picture saved below is for a person to look at; its pixels aren't checked.
    for (const QString &family : cjk)
        covered = covered || QFontMetrics(QFont(family)).inFontUcs4(QString::fromUtf8("确").toUcs4().first());
    EXPECT_TRUE(covered);
    EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), "widgets_chinese_texts").empty());
    ASSERT_TRUE(Localization::load(QStringLiteral("en")));
}
