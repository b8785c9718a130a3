// The fleet's state file (see FleetState.h).
#include "sim/FleetState.h"
#include "sim/JsonInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

using nlohmann::json;

// Longer texts are no device's user name or password.
constexpr size_t kMaxText = 256;

// The order of the tests matters: at() throws on a missing key and get_ref() on a value that is no
// string, so each test shields the next. The limit counts bytes, not characters: 256 pass, 257 do
// not.
bool isText(const json &obj, const char *key)
{
    return obj.contains(key) && obj.at(key).is_string() && obj.at(key).get_ref<const std::string &>().size() <= kMaxText;
}

// Ten digits at most and nothing but digits, tested first, so that stoll() can neither throw nor
// overflow. The range then decides: "2147483647" passes, "2147483648" and "0" do not.
bool isDeviceId(const std::string &key)
{
    return !key.empty() && key.size() <= 10 && key.find_first_not_of("0123456789") == std::string::npos
        && std::stoll(key) > 0 && std::stoll(key) <= INT32_MAX;
}

// Why the state is not whole; empty when it is.
std::string flaw(const json &s)
{
    if (!s.is_object())
        return "not a JSON object";
    if (!s.contains("version") || s.at("version") != FleetStateFile::kVersion)
        return "not of version " + std::to_string(FleetStateFile::kVersion);
    // Has to come before the loops below, which reach into these three parts with at() and would
    // throw where one is missing.
    for (const char *part : { "cameras", "peers", "ports" })
        if (!s.contains(part) || !s.at(part).is_object())
            return std::string("no \"") + part + "\" object";
    // One bad camera refuses the whole state: the first flaw found is returned and no part of the
    // file is used.
    for (auto it = s.at("cameras").begin(); it != s.at("cameras").end(); ++it) {
        const json &c = it.value();
        if (!isDeviceId(it.key()) || !c.is_object() || !isText(c, "user") || !isText(c, "password")
            || !c.contains("settings") || !c.at("settings").is_object())
            return "camera \"" + it.key() + "\" is not whole";
    }
    // What a peer keeps is its role's own object; its inside is the role's
    // to check when it restores it.
    for (auto it = s.at("peers").begin(); it != s.at("peers").end(); ++it)
        if (!it.value().is_object())
            return "the state of peer \"" + it.key() + "\" is not an object";
    for (auto it = s.at("ports").begin(); it != s.at("ports").end(); ++it) {
        const json &p = it.value();
        // Compared as 64 bits before anyone narrows it to a port, so 65536 is refused here instead
        // of wrapping to 0.
        if (!p.is_number_integer() || p.get<int64_t>() < 1 || p.get<int64_t>() > 65535)
            return "the port of \"" + it.key() + "\" is not a port";
    }
    return {};
}

} // namespace

FleetStateFile::FleetStateFile(std::string folder) : folder_(std::move(folder)) { }

std::string FleetStateFile::path() const
{
    return folder_ + "/" + kFileName;
}

json FleetStateFile::fresh()
{
    return { { "version", kVersion }, { "cameras", json::object() }, { "peers", json::object() },
        { "ports", json::object() } };
}

// Leaves *problem untouched when the state is whole; read() relies on that and takes a reason that
// is still empty as success.
json FleetStateFile::check(const std::string &text, std::string *problem)
{
    std::string unread;
    json s = parseJsonInput(text, &unread);
    // A discarded value is tested first because flaw() would call it "not a JSON object" and lose
    // the position the parser reported.
    const std::string why = s.is_discarded() ? "not JSON: " + unread : flaw(s);
    if (why.empty())
        return s;
    if (problem)
        *problem = why;
    return fresh();
}

json FleetStateFile::read(std::string *problem) const
{
    const std::string file = path();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT is the ordinary first run and stays silent. Any other failure to open is
        // reported, but the file is not renamed, as nothing is known about its content.
        if (errno != ENOENT && problem)
            *problem = file + ": " + std::strerror(errno) + "; the fleet starts fresh";
        return fresh();
    }
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    // Reads until the end of the file or until the text has passed the limit, so a huge file costs
    // at most one buffer more than kMaxBytes. A file of exactly kMaxBytes goes round once more,
    // reads 0 bytes and is accepted.
    while (text.size() <= kMaxBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    std::string why;
    json s = fresh();
    if (n < 0)
        why = std::strerror(errno);
    else if (text.size() > kMaxBytes)
        why = "larger than " + std::to_string(kMaxBytes) + " bytes";
    else
        s = check(text, &why);
    if (why.empty())
        return s;
    // A rename within the folder, which replaces a file set aside earlier. If it fails the fleet
    // still starts fresh, and the message leaves out where the file was kept.
    const std::string aside = file + ".damaged";
    const bool kept = ::rename(file.c_str(), aside.c_str()) == 0;
    if (problem)
        *problem = file + " is damaged (" + why + "): the fleet starts fresh"
            + (kept ? "; the file is kept as " + aside : std::string());
    return fresh();
}

bool FleetStateFile::write(const json &state, std::string *error) const
{
    // The default for code is errno at the moment of the call. Callers that close or unlink first
    // pass the code they saved, since those calls may change errno.
    auto fail = [&](const std::string &what, int code = errno) {
        if (error)
            *error = what + ": " + std::strerror(code);
        return false;
    };
    // The folder and its parents, for the owner alone where they are new.
    for (size_t at = 1; at != std::string::npos;) {
        // Each round takes the path up to the next slash, the last round all of it: "/srv/fleet"
        // makes "/srv", then "/srv/fleet". EEXIST is passed over, so folders that exist keep the
        // mode they have.
        at = folder_.find('/', at + 1);
        const std::string part = folder_.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("cannot make " + part);
    }
    const std::string file = path();
    // Staged in the same folder, so that the rename below stays within one file system. A staged
    // file left by an interrupted run is truncated and used again.
    const std::string staged = file + ".new";
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("cannot write " + staged);
    // Texts the devices took as bytes that are not UTF-8 are kept with
    // U+FFFD in their place rather than not at all.
    const std::string text = state.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    size_t done = 0;
    // write() may take part of the text; done counts what is already written, and the next round
    // goes on from there.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close() and unlink() can change errno. A write that returns 0 sets no
            // errno, so EIO stands in for it.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(staged.c_str());
            return fail("cannot write " + staged, code);
        }
        done += size_t(n);
    }
    // The data must be on disk before the rename: otherwise a crash could leave the final name on
    // an incomplete file, with the old state already gone.
    const bool synced = ::fsync(fd) == 0;
    int code = errno;
    ::close(fd);
    if (synced && ::rename(staged.c_str(), file.c_str()) == 0)
        return true;
    // When fsync() failed, the rename was not tried and the code saved after fsync() is the
    // reason; otherwise errno comes from the rename.
    code = synced ? errno : code;
    ::unlink(staged.c_str());
    return fail("cannot put " + file + " in place", code);
}

} // namespace sim
