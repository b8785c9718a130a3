/*
 * Waiting, picture and sound helpers for the tests. waitUntil is the base: it alternates between
 * asking a condition and pumping Qt events on the calling thread, and speakIntoMicPipe does its
 * writing inside such a condition. The picture helpers go through saveImage, which makes the
 * folder and reports failure as an empty path.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace wqtest {

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred())
            return true;
        // One last look, so that a condition met while events ran or the thread slept still
        // counts. With a zero timeout pred is still asked.
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without an event loop to block in, yield a little so the thread
        // under test gets the core.
        QThread::msleep(2);
    }
}

std::string saveImage(const QImage &image, const std::string &name)
{
    const QString dir = QStringLiteral(WQ_TEST_BUILD_DIR) + QStringLiteral("/test-pictures");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    if (image.isNull() || !image.save(path, "PNG"))
        return {};
    return path.toStdString();
}

int coarseColours(const QImage &image)
{
    // The mask drops alpha and the low four bits of each channel: 0xff1a2b3c and 0xff1f2030 both
    // count as 0x102030.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y) & 0xf0f0f0);
    return int(colours.size());
}

std::string saveWidgetPicture(QWidget *widget, const std::string &name)
{
    if (!widget)
        return {};
    return saveImage(widget->grab().toImage(), name);
}

std::string sourceDir()
{
    if (const char *env = std::getenv("WQ_TEST_SOURCE_DIR"))
        return env;
    return WQ_SOURCE_DIR;
}

std::string tempHome()
{
    const char *home = std::getenv("HOME");
    return home ? home : "";
}

std::vector<int16_t> wavSamples(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    std::vector<int16_t> s;
    // Low byte first: 0x34 0x12 gives 0x1234, and 0xff 0xff gives -1. An odd last byte is dropped.
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        s.push_back(int16_t(uint16_t(b[i] | (b[i + 1] << 8))));
    return s;
}

bool speakIntoMicPipe(const std::string &pipe, const std::vector<int16_t> &speech,
                      const std::function<bool()> &heard, std::chrono::milliseconds timeout)
{
    // Non-blocking, so that opening fails at once when nobody reads the pipe, and a full pipe
    // cannot stall the event loop.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    size_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool done = waitUntil(
        [&] {
            // Samples due by now at 8000 a second. Writing runs up to 800 samples (100 ms) ahead:
            // after 0.5 s, 4000 are due and pieces of 400 go out until 4800 are written.
            const auto due =
                size_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 8000);
            while (written < speech.size() && written < due + 800) {
                const size_t n = std::min<size_t>(400, speech.size() - written);
                const ssize_t w = ::write(fd, speech.data() + written, n * 2);
                // A full pipe ends this round; the next poll goes on from the same sample.
                if (w <= 0)
                    break;
                written += size_t(w) / 2;
            }
            return written == speech.size() && heard();
        },
        timeout);
    ::close(fd);
    return done;
}

} // namespace wqtest
