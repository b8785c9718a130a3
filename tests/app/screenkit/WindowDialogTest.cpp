// Pickers inside the window: the QR picture's and the share folder's file
// dialogs are widgets of the main window over its phone surface, never
// windows of their own, and start in the pictures folder (the album's where
// the run keeps its pictures apart).
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/ShareSheet.h"
#include "app/screenkit/WindowDialog.h"
#include "app/widgets/Localization.h"
#include "platform/PhotoAlbum.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WholeTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PicturesApart {
    explicit PicturesApart(const QString &folder) { platform::PhotoAlbum::setPicturesFolder(folder); }
    ~PicturesApart() { platform::PhotoAlbum::setPicturesFolder(QString()); }
};

QFileDialog *dialogIn(QWidget *window)
{
    const auto dialogs = window->findChildren<QFileDialog *>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

} // namespace

TEST(WindowDialog, OpensAsAChildOfTheMainWindowOverItsSurfaceInThePicturesFolder)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(widgetstest::waitForExposed(&window));
    auto *screen = new QWidget;
    window.setRootViewController(screen);
    QTemporaryDir apart;
    ASSERT_TRUE(apart.isValid());

    struct Case {
        const char *what;
        bool keptApart; // a run that keeps its pictures apart, as the demo
        std::function<void()> open;
    };
    const Case cases[] = {
        { "a picture to open", false,
            [&] {
                auto *dialog = new QFileDialog(nullptr, QStringLiteral("Open picture"));
                dialog->setFileMode(QFileDialog::ExistingFile);
                WindowDialog::open(dialog, screen);
            } },
        { "a folder to share into", true,
            [&] { ShareSheet::present(screen, { QStringLiteral("/nonexistent/picture.png") }); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PicturesApart> kept;
        if (c.keptApart)
            kept = std::make_unique<PicturesApart>(apart.path());
        const QWidgetList windowsBefore = QApplication::topLevelWidgets();
        c.open();
        QPointer<QFileDialog> dialog = dialogIn(&window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(wqtest::waitUntil([&] { return dialog->isVisible(); }));
        // A widget of the window, no window of its own.
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_EQ(dialog->window(), &window);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore.size());
        // Sized to the phone surface, inside it, under a bar with its title.
        const QRect onWindow(dialog->mapTo(&window, QPoint(0, 0)), dialog->size());
        EXPECT_TRUE(window.surfaceRect().contains(onWindow));
        EXPECT_EQ(onWindow.width(), window.surfaceRect().width());
        EXPECT_EQ(onWindow.bottom(), window.surfaceRect().bottom());
        EXPECT_LE(onWindow.top(), 44);
        // Its own widgets, not the desktop's.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // Share starts outside the album, in the folder that holds it (a
        // copy into the album itself would show there twice).
        const QString expected = c.keptApart
            ? platform::PhotoAlbum::picturesFolder()
            : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (c.keptApart || QDir(expected).exists()) {
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
        }
        // The screen below takes no click while it is up.
        QWidget *hit = window.childAt(window.surfaceRect().center());
        EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit));
        wqtest::saveWidgetPicture(&window, std::string("window-dialog-") + (c.keptApart ? "share" : "open"));
        // Escape cancels it, and it goes with its backdrop.
        dialog->activateWindow();
        dialog->setFocus();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
        // No event loop runs the test: it hands the deferred deletions over.
        EXPECT_TRUE(wqtest::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        }));
        EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("WindowDialogBackdrop")), nullptr);
    }
}

// Qt's dialog speaks the program's language: its labels and buttons come
// from Qt's own translations, loaded with the string table.
TEST(WindowDialog, SpeaksTheProgramsLanguage)
{
    struct Case {
        const char *language;
        bool latinWordsAllowed;
    };
    for (const Case &c : { Case { "cn", false }, Case { "en", true } }) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(Localization::load(QString::fromLatin1(c.language)));
        MainWindow window;
        window.show();
        ASSERT_TRUE(widgetstest::waitForExposed(&window));
        auto *screen = new QWidget;
        window.setRootViewController(screen);
        auto *dialog = new QFileDialog(nullptr, L("btnQROpenPicture"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        WindowDialog::open(dialog, screen);
        QPointer<QFileDialog> open = dialogIn(&window);
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(wqtest::waitUntil([&] { return open->isVisible(); }));
        QStringList words;
        for (const QLabel *label : open->findChildren<QLabel *>())
            if (label->isVisibleTo(open) && !label->text().isEmpty())
                words << label->text();
        for (const QAbstractButton *button : open->findChildren<QPushButton *>())
            if (button->isVisibleTo(open) && !button->text().isEmpty())
                words << button->text();
        EXPECT_GE(words.size(), 3) << words.join(QStringLiteral(" | ")).toStdString();
        const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
        const QStringList latin = words.filter(latinWord);
        if (c.latinWordsAllowed)
            EXPECT_FALSE(latin.isEmpty()) << words.join(QStringLiteral(" | ")).toStdString();
        else
            EXPECT_TRUE(latin.isEmpty()) << latin.join(QStringLiteral(" | ")).toStdString();
        wqtest::saveScreenPicture(&window, std::string("window-dialog-words-") + c.language);
        open->reject();
        EXPECT_TRUE(wqtest::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return open.isNull();
        }));
    }
}
