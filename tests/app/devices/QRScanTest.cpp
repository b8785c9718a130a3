// QR scanning of device IDs: the device text of a code, pictures made by the
// qrencode program (and read back by zbarimg as the independent check)
// opened through the picture path into the manual add form, the scanner
// without a camera, the scan line, and pictures of the scanner.
#include "app/devices/QRDeviceText.h"
#include "app/devices/QRScanView.h"
#include "app/devices/UIWQDeviceAddView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/ViewLayout.h"
#include "tests/app/widgets/WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCameraDevice>
#include <QFileDialog>
#include <QLineEdit>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(QRDeviceText, NamesADeviceOnlyWithThePrefixAndADeviceIDInTheThirdField)
{
    struct Case {
        const char *text;
        int32_t id; // 0: refused
    };
    const Case cases[] = {
        { "QRRESULT^111^205", 205 },
        { "QRRESULT^1112^5", 5 }, // the prefix test does not stop at a "^"
        { "QRRESULT^111^7^anything^more", 7 },
        { "QRRESULT^111^0042", 42 },
        { "QRRESULT^111^2147483647", 2147483647 },
        { "QRRESULT^111", 0 },
        { "QRRESULT^111^", 0 },
        { "QRRESULT^111^^5", 0 },
        { "QRRESULT^111^0", 0 },
        { "QRRESULT^111^12a", 0 },
        { "QRRESULT^111^-3", 0 },
        { "QRRESULT^111^2147483648", 0 }, // beyond 32 bits names no device
        { "qrresult^111^5", 0 },
        { "QRRESULT^112^5", 0 },
        { " QRRESULT^111^5", 0 },
        { "QRRESULT^111^2 05", 0 },
        { "", 0 },
    };
    for (const Case &c : cases) {
        const auto id = QRDeviceText::deviceID(QString::fromUtf8(c.text));
        EXPECT_EQ(id.value_or(0), c.id) << c.text;
    }
    // The camera path drops blanks and line breaks first.
    EXPECT_EQ(QRDeviceText::removeSpaceAndNewline(QStringLiteral("QRRESULT^111^2 0\r\n5 ")),
        QStringLiteral("QRRESULT^111^205"));
}

namespace {

class QRScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::load(QStringLiteral("en")));
        ViewLayout::setScreenSize(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
        window = widgetstest::phoneWindow();
        form = new UIWQDeviceAddView(window.get());
        form->setGeometry(window->rect());
        form->show();
        scanner = new QRScanView(window.get());
        form->setShowQR([this] { scanner->open([this](int32_t id) { form->readyWithDevID(id); }); });
    }
    void TearDown() override { Localization::load(QStringLiteral("en")); }

    // A QR picture of the text by qrencode, checked with zbarimg.
    QString picture(const QString &text)
    {
        const QString path = dir.filePath(QStringLiteral("code%1.png").arg(++pictures));
        const auto made = widgetstest::runTool(QStringLiteral("qrencode"), { QStringLiteral("-o"), path, text });
        EXPECT_TRUE(made.ran && made.exitCode == 0);
        const auto read = widgetstest::runTool(QStringLiteral("zbarimg"), { QStringLiteral("-q"), QStringLiteral("--raw"), path });
        EXPECT_EQ(QString::fromUtf8(read.out).trimmed(), text);
        return path;
    }

    // Presses the form's QR button and, with or without a camera, reaches
    // the picture dialog.
    QFileDialog *openPictureDialog()
    {
        QTest::mouseClick(form->btnQRAdd(), Qt::LeftButton);
        if (!QMediaDevices::videoInputs().isEmpty())
            QTest::mouseClick(scanner->btnOpenPicture(), Qt::LeftButton);
        wqtest::waitUntil([&] { return scanner->pictureDialog() != nullptr; });
        return scanner->pictureDialog();
    }

    QString toastText() const
    {
        const auto toasts = window->findChildren<ToastView *>();
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }

    QTemporaryDir dir;
    int pictures = 0;
    std::unique_ptr<QWidget> window;
    UIWQDeviceAddView *form = nullptr;
    QRScanView *scanner = nullptr;
};

} // namespace

TEST_F(QRScan, PicturesOfDeviceCodesFillTheFormAndOtherCodesAreRefused)
{
    struct Case {
        const char *text;
        const char *expectedID; // the form's ID field after the picture
    };
    const Case cases[] = {
        { "QRRESULT^111^205", "205" },
        { "QRRESULT^1112^5^P2P", "5" },
        { "QRRESULT^111^0", "" },
        { "QRRESULT^111^2 05", "" }, // a picture's text is taken as it stands
        { "http://example.invalid/", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        form->ready();
        form->tfUsername()->setText(QStringLiteral("typed"));
        const QString path = picture(QString::fromUtf8(c.text));
        QFileDialog *dialog = openPictureDialog();
        ASSERT_NE(dialog, nullptr);
        // Drawn inside the window, over all of it, not as a window of its own.
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_EQ(dialog->window(), window.get());
        const QRect onWindow(dialog->mapTo(window.get(), QPoint(0, 0)), dialog->size());
        EXPECT_TRUE(window->rect().contains(onWindow));
        EXPECT_EQ(onWindow.width(), window->width());
        // What the dialog does when the user picks the file.
        emit dialog->fileSelected(path);
        dialog->close();
        EXPECT_TRUE(wqtest::waitUntil([&] { return scanner->pictureDialog() == nullptr; }));
        EXPECT_EQ(form->tfDevID()->text(), QString::fromUtf8(c.expectedID));
        if (c.expectedID[0]) {
            EXPECT_EQ(form->tfUsername()->text(), QStringLiteral("admin")); // the form was reset
        } else {
            EXPECT_EQ(toastText(), L("noticeNoWQDevice"));
            EXPECT_EQ(form->tfUsername()->text(), QStringLiteral("typed"));
        }
        EXPECT_FALSE(scanner->isOpen());
    }
}

TEST_F(QRScan, WithoutACameraTheScannerClosesWithANotice)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    QTest::mouseClick(form->btnQRAdd(), Qt::LeftButton);
    EXPECT_TRUE(scanner->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !scanner->isOpen(); }));
    EXPECT_FALSE(scanner->isVisible());
    EXPECT_EQ(toastText(), L("noticeNoCamera"));
    // The picture path is offered at once; cancelling it leaves the form.
    ASSERT_NE(scanner->pictureDialog(), nullptr);
    scanner->pictureDialog()->reject();
    EXPECT_TRUE(wqtest::waitUntil([&] { return scanner->pictureDialog() == nullptr; }));
    EXPECT_EQ(form->tfDevID()->text(), QString());
}

TEST_F(QRScan, ScanLineTravelsTheSquareAndStartsAtTheTopEachTime)
{
    scanner->open({});
    const QRectF square = scanner->scanSquare();
    EXPECT_DOUBLE_EQ(square.width(), std::min(0.85 * window->width(), 300.0));
    const int travel = int(0.85 * square.width());
    const int top = scanner->line()->y();
    EXPECT_EQ(scanner->num(), 2);
    for (int step = 0; step < travel / 2; ++step)
        scanner->qrLineAnimation();
    EXPECT_GT(scanner->line()->y(), top + travel / 2);
    int lowest = 0;
    bool turned = false;
    for (int step = 0; step < travel; ++step) {
        scanner->qrLineAnimation();
        lowest = std::max(lowest, scanner->num());
        turned = turned || scanner->upOrdown();
    }
    EXPECT_TRUE(turned);
    EXPECT_NEAR(lowest, 0.85 * square.width(), 1.0); // the travel, in whole points
    EXPECT_EQ(scanner->line()->height(), 2);

    // Cancel ends the line's generation; opening again starts at the top.
    const int generation = scanner->nQRThreadID();
    QTest::mouseClick(scanner->btnCancelQR(), Qt::LeftButton);
    EXPECT_FALSE(scanner->isOpen());
    EXPECT_GT(scanner->nQRThreadID(), generation);
    scanner->open({});
    EXPECT_EQ(scanner->num(), 2);
    EXPECT_FALSE(scanner->upOrdown());
    // The line moves on its own while the scanner is open.
    const int start = scanner->line()->y();
    EXPECT_TRUE(wqtest::waitUntil([&] { return !scanner->isOpen() || scanner->line()->y() != start; }));
}

TEST_F(QRScan, PicturesInEachLanguage)
{
    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        // Taken as the scanner comes on screen, before the camera is asked for.
        scanner->open({});
        EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), std::string("qr-scanner-") + language).empty());
        scanner->onCancelQRClick();
    }
}
