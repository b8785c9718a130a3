// Counts the log lines that mention a word while it is installed (Qt's
// message handler: every platform::log line passes it). One at a time.
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>

namespace wqtest {

class LogCapture {
public:
    explicit LogCapture(QString word)
    {
        std::lock_guard lock(mutex());
        word_() = std::move(word);
        count() = 0;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    int hits() const
    {
        std::lock_guard lock(mutex());
        return count();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QString &word_()
    {
        static QString w;
        return w;
    }
    static int &count()
    {
        static int c = 0;
        return c;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard lock(mutex());
        if (message.contains(word_()))
            ++count();
    }
    QtMessageHandler previous_;
};

} // namespace wqtest
