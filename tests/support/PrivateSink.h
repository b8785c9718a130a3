// A null sink of one test's own on the test sound server, unloaded when the
// object goes: a test that records what it played from the sink's monitor
// hears only its own sound, never another test program's on the shared
// default sink.
#pragma once

#include <QString>

#include <string>

namespace wqtest {

class PrivateSink {
public:
    // Loads "module-null-sink" (8 kHz mono) named after `purpose` and this
    // process, and waits until Qt lists it as an output.
    explicit PrivateSink(const std::string &purpose);
    ~PrivateSink();
    PrivateSink(const PrivateSink &) = delete;
    PrivateSink &operator=(const PrivateSink &) = delete;

    // True once the sink exists and Qt lists it; otherwise error() says why.
    bool ready() const { return ready_; }
    const std::string &error() const { return error_; }
    // The sink's name: the id of its Qt output device.
    const std::string &name() const { return name_; }
    // The source that records what reached the sink, for parec --device=.
    QString monitor() const { return QString::fromStdString(name_ + ".monitor"); }

private:
    std::string name_;
    QString module_; // the server's index of the loaded module, empty if none
    bool ready_ = false;
    std::string error_;
};

} // namespace wqtest
