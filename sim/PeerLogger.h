// Where a simulated server's log lines go: a callback that a test or the
// Fleet sets while the server's own threads log through it. Without one the
// lines are dropped. The callback is called outside the lock, so it may take
// its time or log again.
//
// Held by TcpServer and UdpServer; any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace sim {

class PeerLogger {
public:
    using Logger = std::function<void(const std::string &)>;

    void set(Logger logger)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        logger_ = std::move(logger);
    }

    void operator()(const std::string &line) const
    {
        Logger logger;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            logger = logger_;
        }
        if (logger)
            logger(line);
    }

private:
    mutable std::mutex mutex_;
    Logger logger_; // guarded by mutex_
};

} // namespace sim
