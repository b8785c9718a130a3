// The cloud recording list (see CloudFileViewController.h).
#include "app/playback/CloudFileViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/playback/CloudScreenBar.h"
#include "app/playback/FilePlaybackViewController.h"
#include "app/playback/PanoPlaybackController.h"
#include "app/playback/PlaybackScreens.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include "platform/Dispatch.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

namespace {

// Runs the cloud recording search and shows its result as a scrolling list of rows. The static
// search() goes from the caller to a worker and back to the main thread, where it either presents
// a new list or shows a notice. In the list, rows_ and files_ share one index: the constructor
// makes a row for each file, eventFilter turns a click into that index, and didSelectRowAtIndex
// passes it on with the whole file list to the playback screens. The login handle from the search
// decides which playback screen backItemPressed tears down.
const QColor kBackground(240, 240, 240);
constexpr int kSeparatorInset = 15;

// An information notice that goes after 1 s.
void showInfo(const char *key)
{
    ProgressOverlay::showInfoWithStatus(L(key));
    ProgressOverlay::dismissWithDelay(1.0);
}

} // namespace

CloudFileViewController *CloudFileViewController::cloudFileViewControllerWithFiles(
    const RecFileList &files, const std::shared_ptr<WQDevice> &device, const std::shared_ptr<LoginHandle> &loginhandle)
{
    return new CloudFileViewController(files, device, loginhandle);
}

CloudFileViewController::CloudFileViewController(
    RecFileList files, std::shared_ptr<WQDevice> device, std::shared_ptr<LoginHandle> handle)
    : files_(std::move(files))
    , device_(std::move(device))
    , loginhandle_(std::move(handle))
    , screens_(std::make_unique<PlaybackScreens>())
{
    setObjectName(QStringLiteral("CloudFileViewController"));
    fillBackground(this, kBackground);
    resize(MainWindow::kPortrait);
    const CloudScreenBar bar = makeCloudScreenBar(this, L("cloudFileViewControllerTitle"));
    navigationBar_ = bar.bar;
    title_ = bar.title;
    back_ = bar.back;
    connect(back_, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    fileTableView_ = new QScrollArea(this);
    fileTableView_->setObjectName(QStringLiteral("fileTableView"));
    fileTableView_->setFrameShape(QFrame::NoFrame);
    fileTableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // resizeEvent sizes the content itself, so the scroll area must not stretch it.
    fileTableView_->setWidgetResizable(false);
    auto *content = new QWidget;
    fillBackground(content, kBackground);
    fileTableView_->setWidget(content);
    // A null entry still gets a row, with empty text. Skipping it would shift the later rows
    // against files_ and a tap would open the wrong recording.
    for (size_t i = 0; i < files_.size(); ++i) {
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("CloudFileTableViewCell"));
        fillBackground(row, Qt::white);
        auto *label = new UILabel(row);
        label->setObjectName(QStringLiteral("textLabel"));
        label->setFont(systemFontOfSize(13));
        label->setTextColor(Qt::gray);
        label->setText(files_[i] ? rowText(*files_[i]) : QString());
        // Lets clicks fall through to the row, which is the widget that carries the event filter.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The separator under the row, inset on both sides.
        auto *separator = new QWidget(row);
        fillBackground(separator, QColor(200, 199, 204));
        separator->setObjectName(QStringLiteral("separator"));
        row->installEventFilter(this);
        rows_.push_back(row);
    }
}

// Defined here because the header only forward-declares PlaybackScreens, and the unique_ptr needs
// the complete type to delete it.
CloudFileViewController::~CloudFileViewController() = default;

// The context is held weakly and looked at only on the main thread, after the exchange has
// answered. If it has gone by then, nothing is presented and `ended` does not run.
void CloudFileViewController::search(const CloudFileListInfo &info, const std::shared_ptr<WQDevice> &device,
    QObject *context, std::function<void()> ended)
{
    QPointer<QObject> owner(context);
    platform::Dispatch::globalAsync([owner, info, device, ended] {
        CLDNetworkOperation::shareOperation().cloudFileListWithInfoDict(info,
            [owner, device, ended](int32_t result, const RecFileList &files, const std::shared_ptr<LoginHandle> &handle) {
                // The result, files and handle are captured by value because the references are
                // good only during the exchange's callback, while this block runs later on another
                // thread.
                platform::Dispatch::mainAsync([owner, device, ended, result, files, handle] {
                    if (!owner)
                        return;
                    if (result == CloudFileListResult::Listed) {
                        ProgressOverlay::dismiss();
                        Presenter::present(cloudFileViewControllerWithFiles(files, device, handle), true);
                    } else if (result == CloudFileListResult::NoRecordings) {
                        showInfo("cloudFileSearchViewControllerHudFileNotExist");
                    } else {
                        // The progress overlay is not dismissed here, so it stays up until the
                        // notice replaces it. `ended` below does not wait for that.
                        ClockTimer::singleShot(0.5, owner, [] { showInfo("cloudFileSearchViewControllerHudNetworkError"); });
                    }
                    // `ended` is empty by default, and calling an empty std::function throws.
                    if (ended)
                        ended();
                });
            });
    });
}

QString CloudFileViewController::rowText(const RecFileInfo &file)
{
    // One arg() call with all six texts fills the places in a single pass, so a percent sign in a
    // translated text is not taken for a place. The start time is padded to two digits: 9, 5 and 7
    // give 09:05:07.
    return QStringLiteral("%1: %2  %3: %4  %5: %6")
        .arg(L("cloudFileViewControllerTime"),
            QString::asprintf("%.2d:%.2d:%.2d", file.nStartHour, file.nStartMin, file.nStartSec),
            L("cloudFileViewControllerDuration"), NSStringFormatter::stringWithDuration(file.nFileTimeLen),
            L("cloudFileViewControllerSize"), NSStringFormatter::stringWithBytes(file.nFileSize));
}

// Gives null for a row outside the list. The label is looked up by the object name the constructor
// set, so the two names must stay the same.
UILabel *CloudFileViewController::rowLabel(int row) const
{
    if (row < 0 || size_t(row) >= rows_.size())
        return nullptr;
    return rows_[size_t(row)]->findChild<UILabel *>(QStringLiteral("textLabel"));
}

void CloudFileViewController::resizeEvent(QResizeEvent *)
{
    const int w = width();
    layoutCloudScreenBar({ navigationBar_, title_, back_ }, w);
    // Must come before the content is sized below, which reads the table's new height.
    fileTableView_->setGeometry(0, 44, w, height() - 44);
    // A grouped table without header or footer: the rows from the top.
    int y = 0;
    for (QWidget *row : rows_) {
        row->setGeometry(0, y, w, kRowHeight);
        if (auto *label = row->findChild<UILabel *>(QStringLiteral("textLabel")))
            label->setGeometry(kSeparatorInset, 0, w - 2 * kSeparatorInset, kRowHeight);
        if (auto *separator = row->findChild<QWidget *>(QStringLiteral("separator")))
            separator->setGeometry(kSeparatorInset, kRowHeight - 1, w - 2 * kSeparatorInset, 1);
        y += kRowHeight;
    }
    // The content is at least as high as the table, so its background fills the space under a
    // short list. Three rows need 150 points and in a table of 500 get 500; twenty rows need 1000
    // and scroll.
    fileTableView_->widget()->resize(w, std::max(y, fileTableView_->height()));
}

// Handles the left click for all rows. Events of other objects, and row events other than press
// and release, go on to the base class.
bool CloudFileViewController::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<QWidget *>(watched);
    const auto it = row ? std::find(rows_.begin(), rows_.end(), row) : rows_.end();
    if (it == rows_.end())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress)
        return true; // the release comes here too
    if (event->type() == QEvent::MouseButtonRelease) {
        // The pressed row keeps the mouse until the release, so the release can lie outside it.
        // Testing the position lets the user cancel a tap by dragging off the row.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && row->rect().contains(mouse->position().toPoint()))
            didSelectRowAtIndex(int(it - rows_.begin()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Without a login handle the camera counts as not panoramic.
bool CloudFileViewController::panorama() const
{
    return loginhandle_ && PlaybackScreens::isPanorama(*loginhandle_);
}

void CloudFileViewController::didSelectRowAtIndex(int row)
{
    // The negative test comes first because a negative row cast to size_t would become a huge
    // number.
    if (row < 0 || size_t(row) >= files_.size())
        return;
    // presentCloudFiles picks the screen by the same camera types.
    current_ = screens_->presentCloudFiles(
        files_, row, CLDDatabaseManager::defaultManager().userInfo(), device_, loginhandle_);
}

void CloudFileViewController::backItemPressed()
{
    // Only a screen this list made is torn down; an untouched list made none.
    if (panorama()) {
        if (screens_->hasPanoPlaybackController())
            screens_->panoPlaybackController()->tearDown();
    } else if (screens_->hasFilePlaybackViewController()) {
        screens_->filePlaybackViewController()->tearDown();
    }
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}
