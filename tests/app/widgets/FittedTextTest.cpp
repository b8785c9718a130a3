// Texts that do not fit their box: the real table texts in the HUD's label
// and the alert card's message, in English and Chinese, are drawn in whole
// lines (smaller, then ending in an ellipsis), never cut through their
// glyphs; and the HUD's failure picture stands out on its dark panel.
#include "app/widgets/FittedText.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastHUD.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"

#include "ToastAnimationClock.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The widget's own painting (no parent background) on a clear picture.
QImage paintedAlone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether a row of the picture has any drawn pixel.
bool rowDrawn(const QImage &image, int y)
{
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) != 0)
            return true;
    return false;
}

bool anyDrawn(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        if (rowDrawn(image, y))
            return true;
    return false;
}

struct Language {
    explicit Language(const char *name) { EXPECT_TRUE(Localization::load(QString::fromLatin1(name))); }
    ~Language() { Localization::load(QStringLiteral("en")); }
};

} // namespace

TEST(FittedText, TableTextsFitTheHudLabelAndTheAlertMessageInWholeLines)
{
    const struct {
        const char *what;
        QSizeF box;
        int pixelSize;
    } boxes[] = { { "HUD label", { 100, 40 }, 15 }, { "alert message", { 229, 60 }, 15 } };
    const char *const keys[]
        = { "noticeSetConfigFail", "noticeGetConfigFail", "toastNetWorkDisable", "noticeMsgVersionNoSuport" };
    for (const char *language : { "en", "cn" }) {
        Language loaded(language);
        for (const auto &b : boxes) {
            for (const char *key : keys) {
                SCOPED_TRACE(std::string(language) + " " + b.what + " " + key);
                const QString text = L(key);
                const FittedText f = fitText(text, systemFontOfSize(b.pixelSize), b.box);
                EXPECT_LE(f.height, b.box.height());
                EXPECT_LE(f.font.pixelSize(), b.pixelSize);
                EXPECT_GE(f.font.pixelSize(), FittedText::kMinimumPixelSize);
                const QFontMetricsF metrics(f.font);
                for (const QString &line : f.lines)
                    EXPECT_LE(metrics.horizontalAdvance(line), b.box.width() + 0.5) << line.toStdString();
                if (!f.elided) {
                    EXPECT_EQ(withoutSpaces(f.lines.join(QString())), withoutSpaces(text));
                }
            }
        }
    }
    // "Failed to save the settings" takes three lines of 15 in the HUD's 40
    // points: it shrinks and keeps every word.
    const FittedText shrunk = fitText(QStringLiteral("Failed to save the settings"), systemFontOfSize(15), { 100, 40 });
    EXPECT_LT(shrunk.font.pixelSize(), 15);
    EXPECT_FALSE(shrunk.elided);
    // A text that does not fit at the smallest size keeps the lines that do
    // and ends the last with an ellipsis.
    const QString endless = QStringLiteral("The network is unavailable. Please check your connection. ").repeated(4);
    const FittedText cut = fitText(endless, systemFontOfSize(15), { 100, 40 });
    EXPECT_TRUE(cut.elided);
    EXPECT_EQ(cut.font.pixelSize(), FittedText::kMinimumPixelSize);
    EXPECT_LE(cut.height, 40);
    ASSERT_FALSE(cut.lines.isEmpty());
    EXPECT_TRUE(cut.lines.last().endsWith(QChar(0x2026)));
}

TEST(ToastHUD, FailureNoticeShowsItsTextInWholeLinesAndAPictureThatStandsOut)
{
    // The failure picture over the panel's near-black: most of what it
    // draws must be far brighter than the panel.
    const QImage picture = ImageLoader::imageNamed(QStringLiteral("HUD_NO")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    int drawn = 0, bright = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alphaF() < 0.5)
                continue;
            ++drawn;
            const double luminance = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            bright += luminance * c.alphaF() > 100 ? 1 : 0;
        }
    }
    ASSERT_GT(drawn, 0);
    EXPECT_GT(bright * 2, drawn);

    widgetstest::ManualAnimationClock clock;
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        Language loaded(language);
        auto window = widgetstest::phoneWindow();
        ToastHUD::showHUDWithText(window.get(), L("noticeSetConfigFail"), ToastHUD::PhotoNo, true);
        clock.advanceMs(200); // in, staying
        HUDLabel *label = HUDLabel::shareHUDView();
        ASSERT_EQ(label->parentWidget(), window.get());
        const QImage text = paintedAlone(label);
        EXPECT_TRUE(anyDrawn(text));
        // Nothing reaches the label's edges: no line is cut there.
        EXPECT_FALSE(rowDrawn(text, 0));
        EXPECT_FALSE(rowDrawn(text, text.height() - 1));
        wqtest::saveScreenPicture(window.get(), std::string("ToastHUD-failure-") + language);
        clock.advanceMs(1400); // gone
        EXPECT_FALSE(ToastHUD::isBusy());
    }
}

TEST(TwoButtonAlertView, ALongMessageIsDrawnInWholeLines)
{
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        Language loaded(language);
        auto window = widgetstest::phoneWindow();
        const QString message
            = L("toastNetWorkDisable") + QLatin1Char(' ') + L("noticeSetConfigFail") + QLatin1Char(' ') + L("noticeMsgVersionNoSuport") + QLatin1Char(' ') + L("noticeNoNewDEVFound");
        auto *alert = new TwoButtonAlertView(L("noticeTitleNotice"), message, L("btnCancel"), L("btnOK"));
        alert->show(window.get());
        alert->animation()->setCurrentTime(alert->animation()->duration());
        QLabel *content = alert->alertContentLabel();
        EXPECT_EQ(content->text(), message);
        const QImage text = paintedAlone(content);
        EXPECT_TRUE(anyDrawn(text));
        EXPECT_FALSE(rowDrawn(text, 0));
        EXPECT_FALSE(rowDrawn(text, text.height() - 1));
        wqtest::saveScreenPicture(window.get(), std::string("alert_long_message_") + language);
        alert->dismissAlert();
        alert->animation()->setCurrentTime(alert->animation()->duration());
    }
}

TEST(UILabel, AShrinkingTitleStopsAtAReadableSizeThenElides)
{
    // Row and tool titles in both languages, in boxes from roomy to far too
    // small: the text shrinks, keeps a little air at its sides, never goes
    // below the readable floor (a smaller font stays at its own size), and
    // what still does not fit ends in an ellipsis.
    struct Case {
        const char *language;
        const char *key;
        int fontSize;
        int width;
    };
    const Case cases[] = {
        { "en", "deviceInfoTableViewCellMessage", 15, 200 },
        { "en", "deviceInfoTableViewCellMessage", 15, 40 },
        { "en", "deviceInfoTableViewCellDelete", 15, 20 },
        { "cn", "btnCamType", 13, 52 },
        { "cn", "btnViewMode", 13, 52 },
        { "en", "btnCamType", 13, 52 },
        { "en", "lblHoldToTalk", 9, 30 },
    };
    for (const Case &c : cases) {
        Localization::load(QString::fromLatin1(c.language));
        SCOPED_TRACE(std::string(c.language) + " " + c.key + " in " + std::to_string(c.width));
        UILabel label;
        label.setFont(systemFontOfSize(c.fontSize));
        label.setAdjustsFontSizeToFitWidth(true);
        label.setMinimumScaleFactor(0);
        label.resize(c.width, 20);
        label.setText(L(c.key));
        const QFont font = label.effectiveFont();
        const double floor = std::min(c.fontSize, UILabel::kReadablePixelSize);
        EXPECT_GE(font.pixelSize(), floor);
        const double advance = QFontMetricsF(font).horizontalAdvance(label.text());
        const double room = c.width - 2 * UILabel::kSideAir;
        if (font.pixelSize() > floor || advance <= room) {
            EXPECT_LE(advance, std::max(room, 1.0)) << "shrunk but does not fit";
        } else {
            // At the floor and still too wide: drawn with an ellipsis.
            const QString shown = QFontMetricsF(font).elidedText(label.text(), Qt::ElideRight, c.width);
            EXPECT_NE(shown, label.text());
        }
        if (QString::fromLatin1(c.language) == QStringLiteral("cn") && c.width == 52) {
            // Two titles side by side keep a gap between them.
            EXPECT_LE(advance, c.width - 2 * UILabel::kSideAir);
        }
    }
    Localization::load(QStringLiteral("en"));
}
