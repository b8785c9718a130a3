// The cloud recordings one search found for one camera, a row each in the
// order the cloud file server delivered them (start, length and size), and
// the hand-over of a tapped row to the playback screens: the panorama
// screen for a fisheye camera (camera types 1 and 2 of the handle the
// search returned), the file playback screen otherwise. The list is fixed:
// nothing refreshes or sorts it.
//
// The cloud recording search (CloudFileSearchViewController) and the
// playback tab's cloud source make it and present it; back tears down the
// playback screen in use and dismisses the list. Each playback screen is
// made on the first tap that needs it and reused for every later tap while
// the list lives. Main thread only.
#pragma once

#include "app/cloud/CLDUser.h"
#include "app/cloud/CloudExchanges.h"
#include "app/playback/PlaybackScreen.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/WQDevice.h"

#include <QWidget>

#include <memory>
#include <vector>

class PlaybackScreens;
class QScrollArea;
class UIButton;
class UILabel;

class CloudFileViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 50;

    // Made without a parent: the caller presents it, and it goes when it is
    // dismissed.
    static CloudFileViewController *cloudFileViewControllerWithFiles(
        const RecFileList &files, const std::shared_ptr<WQDevice> &device, const std::shared_ptr<LoginHandle> &loginhandle);
    ~CloudFileViewController() override;

    // The search both cloud searches run: the cloud recording list exchange
    // on a worker, then on the main thread, unless the context has gone:
    // recordings found dismiss the progress overlay and present the list;
    // none found show "cloudFileSearchViewControllerHudFileNotExist" at
    // once, a failure "cloudFileSearchViewControllerHudNetworkError" 0.5 s
    // later on the replaceable clock, each for 1 s; then `ended` runs.
    static void search(const CloudFileListInfo &info, const std::shared_ptr<WQDevice> &device, QObject *context,
        std::function<void()> ended = {});

    // The text of a row: start, length and size.
    static QString rowText(const RecFileInfo &file);

    // A tap on row i: the playback screen for the camera type gets the
    // whole list, the index, the stored account and the device, is
    // presented and starts at once.
    void didSelectRowAtIndex(int row);
    void backItemPressed();

    const RecFileList &files() const { return files_; }
    const std::shared_ptr<WQDevice> &device() const { return device_; }
    const std::shared_ptr<LoginHandle> &loginhandle() const { return loginhandle_; }
    // The playback screens this list opens (made on first use).
    PlaybackScreens &playbackScreens() { return *screens_; }
    // The playback screen a tap opened last, if any.
    PlaybackScreen *currentPlaybackScreen() const { return current_; }
    std::vector<QWidget *> rows() const { return rows_; }
    UILabel *rowLabel(int row) const;
    UIButton *backItem() const { return back_; }
    QScrollArea *fileTableView() const { return fileTableView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CloudFileViewController(RecFileList files, std::shared_ptr<WQDevice> device, std::shared_ptr<LoginHandle> handle);
    bool panorama() const;

    const RecFileList files_;
    const std::shared_ptr<WQDevice> device_;
    const std::shared_ptr<LoginHandle> loginhandle_; // may be null (camera type 0)
    std::unique_ptr<PlaybackScreens> screens_;
    QPointer<PlaybackScreen> current_;

    QWidget *navigationBar_ = nullptr; // owned (children)
    UILabel *title_ = nullptr;
    UIButton *back_ = nullptr;
    QScrollArea *fileTableView_ = nullptr;
    std::vector<QWidget *> rows_; // children of the table's content
};
