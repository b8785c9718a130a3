// The launch advertisement of the application delegate (AppDelegate.h):
// the once-a-day rule, the advertising server's request and reply, and the
// picture kept for the next day.
#include "app/shell/AppDelegate.h"

#include "app/http/WebClient.h"
#include "app/screenkit/MainWindow.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/LaunchAdvert.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/Localization.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <chrono>

namespace {

constexpr const char *kLog = "advert";
constexpr std::chrono::milliseconds kRequestTimeout { 15000 };
constexpr std::chrono::milliseconds kPictureTimeout { 30000 };

platform::UserDefaults &store()
{
    return platform::UserDefaults::standard();
}

bool answered(const webclient::Reply &reply)
{
    return !reply.transportError && reply.httpStatus >= 200 && reply.httpStatus < 300;
}

// Runs on the request's worker: stores what the server answered.
void keepReply(const launchad::Reply &reply)
{
    using Kind = launchad::Reply::Kind;
    platform::UserDefaults &s = store();
    switch (reply.kind) {
    case Kind::Nothing:
        return;
    case Kind::NoAdvertisement:
        // Only the duration changes: the stored picture stays, and showADImageVC() passes it over
        // because of the 0.
        s.setInteger(AdKey::duration, 0);
        return;
    case Kind::Text:
        s.setBool(AdKey::stringMessage, true);
        s.setInteger(AdKey::msId, reply.msId);
        s.setString(AdKey::title, reply.title);
        s.setString(AdKey::message, reply.message);
        s.setInteger(AdKey::priority, reply.priority);
        s.sync();
        return;
    case Kind::Picture:
        // Stored before the download, because a failed one writes "ad_id" 0 and storing the id
        // afterwards would undo that.
        s.setInteger(AdKey::adId, reply.adId);
        s.setInteger(AdKey::duration, reply.duration);
        s.setInteger(AdKey::frequency, reply.frequency);
        s.sync();
        // A failed download sets "ad_id" back to 0 afterwards.
        AppDelegate::downloadAdImageWithUrl(reply.image, launchad::cacheFileName(reply.image));
        return;
    }
}

} // namespace

// The stored picture is read and put up before the server is asked, so what is shown today is what
// an earlier answer left. The root screen is chosen through disMissADImageVC() in each case, at
// once or when the timer ends.
void AppDelegate::showADImageVC()
{
    platform::UserDefaults &s = store();
    const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(platform::Clock::now() * 1000)).date();
    const std::string year = std::to_string(today.year());
    const std::string month = std::to_string(today.month());
    const std::string day = std::to_string(today.day());
    // Read before the date is written below, which would make it true. On the very first start it
    // is false, and no stored picture is looked for.
    const bool seenBefore = s.contains(AdKey::year);
    // The parts are compared as text without leading zeros, such as "2024", "3", "5". A clock set
    // back to another date also counts as a new day.
    if (seenBefore && s.stringForKey(AdKey::year) == year && s.stringForKey(AdKey::month) == month
        && s.stringForKey(AdKey::day) == day) {
        // The server was asked at the first start of today.
        disMissADImageVC();
        return;
    }
    // The day is marked before anything is shown or asked, so a start that is cut short or gets no
    // answer is not repeated until the date changes.
    s.setString(AdKey::year, year);
    s.setString(AdKey::month, month);
    s.setString(AdKey::day, day);
    s.sync();
    const int duration = int(s.integerForKey(AdKey::duration));
    const long long frequency = s.integerForKey(AdKey::frequency);
    QImage picture;
    if (seenBefore) {
        if (const std::optional<std::string> bytes = s.dataForKey(AdKey::appLaunchImage); bytes && !bytes->empty()) {
            picture = QImage::fromData(QByteArray::fromStdString(*bytes));
            // A stored picture counts as a showing, even one that ends at
            // once or cannot be drawn.
            s.setInteger(AdKey::frequency, frequency - 1);
        }
    }
    // A picture shown for no time (duration 0 or absent) ends at once.
    if (!picture.isNull() && duration > 0 && window_) {
        auto *screen = new ADVC(this, duration);
        screen->setLaunchImage(picture);
        launchImageVC_ = screen;
        window_->setRootViewController(screen);
        // The timer is made and connected once and then reused; a second connection would end the
        // advertisement twice for one timeout.
        if (!timer_) {
            timer_ = new ClockTimer(this);
            connect(timer_, &ClockTimer::timeout, this, &AppDelegate::disMissADImageVC);
        }
        timer_->start(duration, false);
    } else {
        disMissADImageVC();
    }
    getAdvertisingImage();
}

// Takes the same path as the timer's end, so that stopping the timer and choosing the root stay in
// one place.
void AppDelegate::appdelegateShouldChangeRootViewController()
{
    disMissADImageVC();
}

// Settings and localized texts are read on the calling thread, and the worker gets its own copy of
// the finished request. The worker uses no member of the delegate, only the settings store and
// static functions, so it does not depend on the delegate's lifetime.
void AppDelegate::getAdvertisingImage()
{
    const ShellConfig config = ShellConfig::current();
    if (config.adServer.empty())
        return;
    platform::UserDefaults &s = store();
    launchad::RequestFields fields;
    fields.appId = config.adAppId;
    fields.adId = uint32_t(s.integerForKey(AdKey::adId));
    fields.appName = L("appName").toStdString();
    fields.msId = uint32_t(s.integerForKey(AdKey::msId));
    // A desktop window is no tablet; its size is the phone screen it shows.
    fields.type = 1;
    // The height goes first: a portrait size of 320 by 568 would be sent as "568-320".
    fields.size = std::to_string(MainWindow::kPortrait.height()) + "-" + std::to_string(MainWindow::kPortrait.width());
    fields.language = launchad::requestLanguage(getPreferredLanguage().toStdString(), L("lanName").toStdString());
    webclient::Request request;
    request.url = launchad::requestUrl(config.adServer, fields);
    request.timeout = kRequestTimeout;
    platform::Dispatch::globalAsync([request] {
        const webclient::Reply reply = webclient::perform(request);
        if (reply.transportError) {
            platform::log::debug(kLog, "no answer: " + reply.error);
            return;
        }
        keepReply(launchad::parseReply(reply.body));
    });
}

// Keeps two copies: the bytes in the settings, which showADImageVC() draws, and a file in the
// caches folder. After a failed fetch the earlier bytes stay stored.
void AppDelegate::downloadAdImageWithUrl(const std::string &url, const std::string &imageName)
{
    platform::UserDefaults &s = store();
    webclient::Request request;
    request.url = url;
    request.timeout = kPictureTimeout;
    const webclient::Reply reply = url.empty() ? webclient::Reply {} : webclient::perform(request);
    const bool fetched = answered(reply) && !reply.body.empty();
    if (fetched) {
        s.setData(AdKey::appLaunchImage, reply.body);
        s.sync();
    } else {
        platform::log::debug(kLog, "the picture could not be fetched: " + reply.error);
    }
    const std::string path = getFilePathWithImageName(imageName);
    // An unusable name or a file already there ends the work with "ad_id" and "adimageName" as
    // they were, whether or not the fetch succeeded.
    if (path.empty() || isFileExistWithFilePath(path))
        return;
    bool written = false;
    if (fetched && QDir().mkpath(QString::fromStdString(platform::AppFolders::cacheFolder()))) {
        // QSaveFile gives the file its final name only in commit(). A partly written file under
        // that name would pass the existence test above next time and never be replaced.
        QSaveFile file(QString::fromStdString(path));
        written = file.open(QIODevice::WriteOnly)
            && file.write(reply.body.data(), qint64(reply.body.size())) == qint64(reply.body.size()) && file.commit();
    }
    if (written) {
        // The stored name may be this very file's (its file had gone): that
        // one stays.
        if (s.stringForKey(AdKey::adImageName) != imageName)
            deleteOldImage();
        // Set after deleteOldImage(), which finds the previous file by the name still stored.
        s.setString(AdKey::adImageName, imageName);
    } else {
        // The server then sees no current advertisement at the next request.
        s.setInteger(AdKey::adId, 0);
    }
    s.sync();
}

void AppDelegate::deleteOldImage()
{
    const std::string name = store().stringForKey(AdKey::adImageName);
    if (name.empty())
        return;
    const std::string path = getFilePathWithImageName(name);
    const QFileInfo file(QString::fromStdString(path));
    // isFile() follows links, so a link to a file needs the separate test. Links, folders and
    // names without a valid path are left alone.
    if (path.empty() || file.isSymLink() || !file.isFile()) {
        platform::log::debug(kLog, "the stored picture name names no file of the caches folder");
        return;
    }
    QFile::remove(file.filePath());
}

// Writing and deleting both get their path here, so the name is checked in one place. Callers must
// test for the empty result before they use it.
std::string AppDelegate::getFilePathWithImageName(const std::string &name)
{
    if (!launchad::isPlainFileName(name))
        return {};
    return platform::AppFolders::cacheFolder() + "/" + name;
}

// Also true for a folder, and false for a link whose target is gone, because QFileInfo follows
// links.
bool AppDelegate::isFileExistWithFilePath(const std::string &path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}
