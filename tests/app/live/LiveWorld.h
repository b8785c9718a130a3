// The simulated camera of the live-view tests: one camera on 127.0.0.1 whose
// port answers the logins, the live stream (the sample clip with sound,
// looped at 25 pictures a second), talk-back and the preset command, and a
// shown main window with the application delegate, as the program has them.
#pragma once

#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Orientation.h"
#include "app/settings/UserSettings.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ToastView.h"
#include "sim/CameraCommands.h"
#include "sim/CameraLogin.h"
#include "sim/CameraStream.h"
#include "sim/RequestRouter.h"
#include "sim/TalkBack.h"
#include "sim/TcpServer.h"
#include "tests/app/shell/ShellFixture.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace livetest {

constexpr int32_t kCameraId = 10001;

inline sim::CameraData cameraData(const std::string &name = "Front door")
{
    sim::CameraData c;
    c.deviceId = kCameraId;
    c.name = name;
    c.user = "admin";
    c.password = "sim-pass";
    c.privileges.ptz = true;
    c.privileges.presets = true;
    c.presetCount = 9;
    return c;
}

inline std::vector<sim::StreamFrame> clipFrames()
{
    const std::string dir = wqtest::sourceDir() + "/resources/media";
    sim::Bytes video, audio;
    EXPECT_TRUE(sim::readClip(dir + "/sample-stream-320x240.h264", &video));
    EXPECT_TRUE(sim::readClip(dir + "/sample-aac.aac", &audio));
    return sim::interleave(sim::h264Frames(video, 25), sim::adtsFrames(audio));
}

struct Camera {
    explicit Camera(sim::CameraData data = cameraData(), std::vector<sim::StreamFrame> frames = clipFrames())
        : model(std::make_shared<sim::CameraModel>(std::move(data))), login(model)
    {
        sim::StreamPlan live;
        live.loop = true;
        live.frameGap = std::chrono::milliseconds(40);
        stream = std::make_shared<sim::CameraStream>(std::move(frames), std::vector<sim::StreamPlan>{live}, model);
        talk = std::make_shared<sim::TalkBackSink>(model);
        sim::RequestRouter router;
        router.route(4097, sim::CameraStream::requestHandler(stream));
        router.route(177, sim::TalkBackSink::requestHandler(talk));
        router.route(sim::CameraCommands::familyCodes(), sim::CameraCommands(model).requestHandler());
        server = std::make_unique<sim::TcpServer>(login.handler(router.handler()), "camera");
        std::string why;
        EXPECT_TRUE(server->start("127.0.0.1", 0, &why)) << why;
    }
    ~Camera() { server->stop(); }

    // The device entry as the device list keeps it, reached directly.
    std::shared_ptr<WQDevice> device(const std::string &password = "sim-pass") const
    {
        auto d = std::make_shared<WQDevice>();
        d->setDevID(kCameraId);
        d->strName = model->snapshot().name;
        d->strServer = "127.0.0.1";
        d->nPort = server->port();
        d->strUsername = "admin";
        d->strPassword = password;
        return d;
    }
    std::vector<sim::Bytes> ptzMessages() const
    {
        std::vector<sim::Bytes> out;
        for (const sim::Bytes &m : stream->controlMessages())
            if (wire::getLE32s(m, 0) == 170)
                out.push_back(m);
        return out;
    }

    std::shared_ptr<sim::CameraModel> model;
    sim::CameraLogin login;
    std::shared_ptr<sim::CameraStream> stream;
    std::shared_ptr<sim::TalkBackSink> talk;
    std::unique_ptr<sim::TcpServer> server;
};

// Plays a 700 Hz tone into the microphone (the sound server's pipe source,
// at about the real rate so the pipe never overflows) until the camera's
// speaker has played more than 2000 loud samples; false when it has not
// within ten seconds.
inline bool speakToneUntilHeard(const Camera &camera)
{
    const char *pipe = std::getenv("WQ_MIC_PIPE");
    EXPECT_TRUE(pipe) << "run through scripts/test or scripts/test-target (sound server with a pipe microphone)";
    if (!pipe)
        return false;
    const int fd = ::open(pipe, O_WRONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return false;
    std::vector<int16_t> tone(8000 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 700 * double(i) / 8000));
    size_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    auto loudSamples = [&] {
        size_t n = 0;
        for (int16_t v : camera.talk->decodedPcm())
            n += std::abs(v) > 4000;
        return n;
    };
    const bool heard = wqtest::waitUntil(
        [&] {
            const auto due = size_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 8000);
            while (written < tone.size() && written < due + 800) {
                const ssize_t w = ::write(fd, tone.data() + written, std::min<size_t>(400, tone.size() - written) * 2);
                if (w <= 0)
                    break;
                written += size_t(w) / 2;
            }
            return loudSamples() > 2000;
        },
        std::chrono::seconds(10));
    ::close(fd);
    return heard;
}

// The window in both languages; relayout puts the texts of each on screen.
inline void savePictureOf(QWidget *window, const std::string &name, const std::function<void()> &relayout,
    const wqtest::TextRules &rules = {})
{
    for (const char *language : {"cn", "en"}) {
        Localization::load(QLatin1String(language));
        relayout();
        QTest::qWait(50);
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "-" + language, rules).empty());
    }
}

// A user's Escape: to the widget of the window that has the keyboard, or
// the window itself; a key nobody takes climbs to the window.
inline void pressEscape(QWidget *window)
{
    QWidget *focus = window->focusWidget();
    QTest::keyClick(focus && focus->isVisible() ? focus : window, Qt::Key_Escape);
}

// What ffprobe says of an MP4 file's first video stream: the frames it
// declares and the frames that decode ({-1, -1} when it cannot tell).
inline std::pair<int, int> probeVideoFrames(const QString &path)
{
    QProcess ff;
    ff.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                         "stream=nb_frames,nb_read_frames", "-of", "csv=p=0", path});
    if (!ff.waitForFinished(60000))
        return {-1, -1};
    const QStringList counts = QString::fromUtf8(ff.readAllStandardOutput()).trimmed().split(',');
    if (counts.size() != 2) {
        ADD_FAILURE() << ff.readAllStandardError().toStdString();
        return {-1, -1};
    }
    return {counts[0].toInt(), counts[1].toInt()};
}

class LiveViewTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        shelltest::ShellTest::SetUp();
        platform::UserDefaults::standard().remove(UserSettingsKey::soundEnable);
        launch();
        delegate->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
        Orientation::rotateTo(InterfaceOrientation::Portrait);
        launcher = std::make_unique<LivePlayLauncher>();
    }
    void TearDown() override
    {
        if (launcher && launcher->playViewController()->isPlaying())
            launcher->playViewController()->StopPlay(false);
        launcher.reset();
        camera.reset();
        shelltest::ShellTest::TearDown();
    }

    // Opens the camera's live view through the login and waits for a picture.
    PlayViewController *openLive(sim::CameraData data = cameraData())
    {
        camera = std::make_unique<Camera>(std::move(data));
        launcher->openDevice(camera->device());
        PlayViewController *screen = launcher->playViewController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(screen); }, std::chrono::seconds(10)));
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->mediaPlayer()->isShotcutEnable(); },
                                      std::chrono::seconds(20)));
        return screen;
    }

    std::vector<QString> toasts() const
    {
        std::vector<QString> out;
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            if (!t->isHidden())
                out.push_back(t->text());
        return out;
    }
    void dismissToasts()
    {
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            t->dismiss();
    }
    bool toastShown(const char *key) const
    {
        const std::vector<QString> all = toasts();
        return std::find(all.begin(), all.end(), L(key)) != all.end();
    }

    std::unique_ptr<Camera> camera;
    std::unique_ptr<LivePlayLauncher> launcher;
};

} // namespace livetest
