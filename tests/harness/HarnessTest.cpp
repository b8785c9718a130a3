// Proves the test ground itself: a real window with an OpenGL ES 2.0 picture
// under the virtual display, real sound through the private sound server, and
// sanitizers that turn undefined behaviour into a failure.
#include "tests/support/PrivateSink.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QProcess>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <climits>
#include <cmath>
#include <vector>

namespace {

class ClearWidget : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    ClearWidget()
    {
        QSurfaceFormat fmt;
        fmt.setRenderableType(QSurfaceFormat::OpenGLES);
        fmt.setVersion(2, 0);
        setFormat(fmt);
    }

    bool painted = false;
    bool isES = false;
    int major = 0;
    std::string version;

protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        isES = context()->isOpenGLES();
        major = context()->format().majorVersion();
        version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // A red square in the lower left quarter, in device pixels.
        const qreal dpr = devicePixelRatioF();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, int(width() * dpr / 2), int(height() * dpr / 2));
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        painted = true;
    }
};

} // namespace

TEST(Harness, WindowShowsLabelAndGLES2Picture)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("camera"));
    auto *gl = new ClearWidget;
    gl->setFixedSize(120, 80);
    layout->addWidget(label);
    layout->addWidget(gl);
    window.resize(300, 120);
    window.show();

    ASSERT_TRUE(wqtest::waitUntil([&] { return gl->painted; }));
    EXPECT_TRUE(gl->isES) << gl->version;
    EXPECT_EQ(gl->major, 2) << gl->version;
    EXPECT_NE(gl->version.find("OpenGL ES 2.0"), std::string::npos) << gl->version;

    const QImage picture = gl->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    const QColor upperRight = picture.pixelColor(picture.width() * 3 / 4, picture.height() / 4);
    const QColor lowerLeft = picture.pixelColor(picture.width() / 4, picture.height() * 3 / 4);
    EXPECT_EQ(upperRight, QColor(0, 0, 255));
    EXPECT_EQ(lowerLeft, QColor(255, 0, 0));

    // The whole window, GL included, as a person would see it.
    const QImage whole = window.grab().toImage();
    EXPECT_FALSE(wqtest::saveImage(whole, "harness-window").empty());
    const QPoint glCentre = gl->mapTo(&window, QPoint(gl->width() * 3 / 4, gl->height() / 4));
    const qreal dpr = whole.devicePixelRatioF();
    EXPECT_EQ(whole.pixelColor(int(glCentre.x() * dpr), int(glCentre.y() * dpr)), QColor(0, 0, 255));
}

namespace {

QAudioFormat monoFormat(int rate)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// Power of one frequency in a block of samples (Goertzel), relative to the
// block's total power.
double toneShare(const std::vector<int16_t> &s, double freq, double rate)
{
    if (s.empty())
        return 0.0;
    const double w = 2.0 * M_PI * freq / rate;
    const double coeff = 2.0 * std::cos(w);
    double q1 = 0, q2 = 0, total = 0;
    for (int16_t v : s) {
        const double q0 = coeff * q1 - q2 + v;
        q2 = q1;
        q1 = q0;
        total += double(v) * v;
    }
    const double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    return total > 0 ? power / (total * s.size() / 2.0) : 0.0;
}

} // namespace

TEST(Harness, ToneThroughNullSinkComesBackFromItsMonitor)
{
    const auto outputs = QMediaDevices::audioOutputs();
    ASSERT_FALSE(outputs.isEmpty()) << "no sound output: is the test sound server running?";
    // A null sink of the test's own: what other tests play on the shared
    // one must not mix into the recording.
    const wqtest::PrivateSink nullSink("harness_tone");
    ASSERT_TRUE(nullSink.ready()) << nullSink.error();
    QAudioDevice output;
    for (const QAudioDevice &d : QMediaDevices::audioOutputs())
        if (d.id() == QByteArray::fromStdString(nullSink.name()))
            output = d;

    // Qt lists no monitor sources, so the sound server's own recorder
    // captures what reached the null sink: an outside witness as well.
    const int rate = 8000;
    const double freq = 1000.0;
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=%1").arg(nullSink.monitor()), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                 QStringLiteral("--channels=1")});
    ASSERT_TRUE(parec.waitForStarted(5000));
    QByteArray bytes;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] { bytes += parec.readAllStandardOutput(); });

    std::vector<int16_t> tone(rate); // one second
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(12000 * std::sin(2 * M_PI * freq * double(i) / rate));
    QByteArray pcm(reinterpret_cast<const char *>(tone.data()), int(tone.size() * 2));
    QBuffer playback(&pcm);
    playback.open(QIODevice::ReadOnly);
    QAudioSink sink(output, monoFormat(rate));
    sink.start(&playback);

    ASSERT_TRUE(wqtest::waitUntil([&] { return sink.state() == QAudio::IdleState; },
                                  std::chrono::seconds(10)));
    sink.stop();
    ASSERT_TRUE(wqtest::waitUntil([&] { return bytes.size() >= 2 * rate; }, std::chrono::seconds(5)))
        << parec.readAllStandardError().toStdString();
    parec.terminate();
    parec.waitForFinished(2000);

    std::vector<int16_t> got(size_t(bytes.size() / 2));
    memcpy(got.data(), bytes.constData(), got.size() * 2);
    // Find the loudest half-second window: the recording starts before the tone.
    const size_t win = rate / 2;
    double best = 0;
    for (size_t start = 0; start + win <= got.size(); start += rate / 10) {
        std::vector<int16_t> w(got.begin() + long(start), got.begin() + long(start + win));
        best = std::max(best, toneShare(w, freq, rate));
    }
    EXPECT_GT(best, 0.8) << "recorded " << got.size() << " samples";
}

namespace {
int addForOverflow(int a, int b) { return a + b; }
} // namespace

// Whether undefined behaviour stops the process: g++ says so with
// __SANITIZE_ADDRESS__ (its sanitizer builds turn both on), clang only
// answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define WQ_TEST_UBSAN 1
#elif defined(__has_feature)
#if __has_feature(undefined_behavior_sanitizer)
#define WQ_TEST_UBSAN 1
#endif
#endif

TEST(HarnessDeathTest, SignedOverflowFailsTheProcess)
{
#ifndef WQ_TEST_UBSAN
    GTEST_SKIP() << "only the sanitizer build turns undefined behaviour into a failure";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    volatile int big = INT_MAX;
    EXPECT_DEATH({ volatile int r = addForOverflow(big, 1); (void)r; }, "signed integer overflow");
}
