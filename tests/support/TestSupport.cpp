#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <cstdlib>

namespace wqtest {

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred())
            return true;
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

} // namespace wqtest
