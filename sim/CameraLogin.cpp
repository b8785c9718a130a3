// Login answers of a simulated camera (see CameraLogin.h).
#include "sim/CameraLogin.h"

#include "sim/LockedScript.h"

#include <cstdio>
#include <mutex>

namespace sim {

namespace {

// Passed to both reads of a login, the 4-byte command code and then the rest of the request.
constexpr auto kRequestWait = std::chrono::milliseconds(5000);
constexpr int32_t kAccepted = 1001;
constexpr int32_t kBadUser = 1011;
constexpr int32_t kBadPassword = 1012;
constexpr int32_t kBadTime = 1014;
constexpr int32_t kUnknownCommand = -100;
// Start of the user field; the random key follows kLoginUserSize bytes later and the password
// field comes straight after that key.
constexpr size_t kCredentialsAt = 49; // user, random key and password of the AES login
constexpr size_t kAbilitiesAt = 63;   // channel count and what follows it in the answer

// "yyyy-MM-dd HH:mm:ss", digits where digits belong.
bool isDateText(const std::string &t)
{
    // Checking the length first keeps the loop on fixed positions. Only the shape is tested, so a
    // month of 13 still passes.
    if (t.size() != 19)
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool sep = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (sep) {
            const char want = i == 10 ? ' ' : (i < 10 ? '-' : ':');
            if (c != want)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The reply is zero-filled to its full size, so a field that no caller sets goes out as 0, and a
// refusal is just these three words.
Bytes replyHead(int32_t code, int32_t status, int32_t word)
{
    Bytes r(CameraLogin::kReplySize, 0);
    wire::putLE32(r, 0, uint32_t(code));
    wire::putLE32(r, 4, uint32_t(status));
    wire::putLE32(r, 8, uint32_t(word));
    return r;
}

} // namespace

// Held through a shared_ptr, so copies of a CameraLogin, including the one inside a running
// handler, see the same script and add to the same password list.
struct CameraLogin::State {
    std::shared_ptr<CameraModel> camera;
    LoginPeerKeys keys;
    LockedScript<CameraLoginScript> script;
    mutable std::mutex mutex;
    // One entry per recorded attempt, in order of arrival and whatever the verdict; an entry
    // without a value is an AES password that could not be opened.
    std::vector<std::optional<std::string>> passwords; // guarded by mutex

    void heard(std::optional<std::string> password)
    {
        std::lock_guard<std::mutex> lock(mutex);
        passwords.push_back(std::move(password));
    }
};

// Returns a copy made under the lock, so the caller can walk it while connections keep adding
// entries.
std::vector<std::optional<std::string>> CameraLogin::passwordsReceived() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->passwords;
}

// Fills the fields whose places are fixed and, from abilitiesAt on, a block that can be moved. The
// byte writes are unchecked, so the whole block has to fit in kReplySize. With abilitiesAt 63 it
// runs from 63 to 108.
Bytes acceptedLoginReply(const CameraData &cam, size_t abilitiesAt)
{
    Bytes r = replyHead(1168, kAccepted, cam.privileges.word);
    wire::putLE32(r, 13, uint32_t(cam.recordHandle));
    r[21] = uint8_t(cam.deviceType);
    r[22] = uint8_t(cam.cameraType);
    r[abilitiesAt] = uint8_t(cam.channels);
    r[abilitiesAt + 1] = cam.privileges.audio ? 1 : 0;
    r[abilitiesAt + 3] = cam.privileges.speak ? 1 : 0;
    r[abilitiesAt + 4] = cam.privileges.ptz ? 1 : 0;
    r[abilitiesAt + 5] = cam.privileges.mirror ? 1 : 0;
    r[abilitiesAt + 6] = cam.privileges.presets ? 1 : 0;
    r[abilitiesAt + 7] = uint8_t(cam.presetCount);
    wire::putLE16(r, abilitiesAt + 40, uint16_t(cam.fisheyeX));
    wire::putLE16(r, abilitiesAt + 42, uint16_t(cam.fisheyeY));
    wire::putLE16(r, abilitiesAt + 44, uint16_t(cam.fisheyeRadius));
    return r;
}

CameraLogin::CameraLogin(std::shared_ptr<CameraModel> camera, LoginPeerKeys keys)
    : state_(std::make_shared<State>())
{
    state_->camera = std::move(camera);
    state_->keys = std::move(keys);
}

void CameraLogin::setScript(const CameraLoginScript &script)
{
    state_->script.set(script);
}

CameraLoginScript CameraLogin::script() const
{
    return state_->script.get();
}

// The order decides the answer: scripted replies come first and record no password, then the
// password is recorded, then the time text is checked, then the credentials.
Bytes CameraLogin::answerAes(const Bytes &q) const
{
    const CameraLoginScript script = state_->script.get();
    if (script.unknownAes)
        return replyHead(kUnknownCommand, 0, 0);
    // aesCode is sent only together with a scripted aesStatus; set alone it changes nothing.
    if (script.aesStatus)
        return replyHead(1168, *script.aesStatus, script.aesCode);

    // One snapshot serves the credential check and the reply, so both describe the same moment of
    // the camera.
    const CameraData cam = state_->camera->snapshot();
    // The code below indexes q directly, so a request too short for the credentials records
    // nothing. The random key is taken from the request itself and used with the login key to open
    // the password.
    if (q.size() >= kCredentialsAt + kLoginCredentialsSize) {
        const size_t keyAt = kCredentialsAt + kLoginUserSize;
        state_->heard(openLoginPassword(q.data() + keyAt + kLoginRandomKeySize, kLoginPasswordFieldSize,
            std::string(q.begin() + keyAt, q.begin() + keyAt + kLoginRandomKeySize), state_->keys.loginKey));
    }
    // A malformed time wins over bad credentials: a wrong password sent with a bad date gets 1014,
    // not 1012.
    if (!isDateText(wire::getText(q, 17, 32)))
        return replyHead(1168, kBadTime, 0);
    switch (checkLoginCredentials(q, kCredentialsAt, cam.user, cam.password, state_->keys.loginKey)) {
    case LoginCheck::BadUser:
        return replyHead(1168, kBadUser, 0);
    case LoginCheck::BadPassword:
        return replyHead(1168, kBadPassword, 0);
    case LoginCheck::Accepted:
        break;
    }

    Bytes r = acceptedLoginReply(cam, kAbilitiesAt);
    r[12] = uint8_t(cam.recordVersion);
    wire::putLE32(r, 59, uint32_t(cam.deviceId));
    r[112] = uint8_t(firmwareNow(cam).updateStatus);
    return r;
}

// Here the password is plain text at 58 and is recorded even when the script dictates the result
// word.
Bytes CameraLogin::answerOlder(const Bytes &q) const
{
    const CameraLoginScript script = state_->script.get();
    const CameraData cam = state_->camera->snapshot();
    state_->heard(wire::getText(q, 58, 50));
    // Carries the whole verdict, as the status word stays 0. For example, 4 channels and a
    // privilege word of 203 give 4 * 100 + 3 = 403; the remainder keeps large privilege words out
    // of the channel count.
    int32_t word = 0;
    if (script.olderResultWord) {
        word = *script.olderResultWord;
    } else if (wire::getText(q, 8, 50) != cam.user) {
        word = 100; // remainder 0: bad user
    } else if (wire::getText(q, 58, 50) != cam.password) {
        word = 101; // remainder 1: refused
    } else {
        // Channel count in the hundreds, privileges in the remainder.
        word = cam.channels * 100 + cam.privileges.word % 100;
    }
    // The ability bytes below are filled in for refusals too, so only the word tells the outcome.
    Bytes r = replyHead(168, 0, word);
    r[48] = cam.privileges.audio ? 1 : 0;
    r[49] = cam.privileges.speak ? 1 : 0;
    r[50] = cam.privileges.ptz ? 1 : 0;
    r[51] = cam.privileges.mirror ? 1 : 0;
    r[52] = cam.privileges.presets ? 1 : 0;
    r[53] = uint8_t(cam.presetCount);
    return r;
}

TcpServer::Handler CameraLogin::handler(RequestHandler otherRequests) const
{
    const CameraLogin self = *this; // shares the state
    return [self, otherRequests](Connection &c) {
        Bytes head;
        if (c.readExact(4, head, kRequestWait) != ReadStatus::Ok)
            return;
        const int32_t code = wire::getLE32s(head, 0);
        // The code has already been read off the connection, so it is handed over as head. Reading
        // the rest and closing are then up to otherRequests.
        if (code != kAesRequest && code != kOlderRequest) {
            if (otherRequests)
                otherRequests(c, head);
            else
                c.close();
            return;
        }
        Bytes request = head;
        if (c.readExact(kRequestSize - 4, request, kRequestWait) != ReadStatus::Ok) {
            c.close(); // a short request gets no answer
            return;
        }
        // Runs after the full request is in and before the answer is worked out, so a script or
        // camera change made meanwhile shows in the answer. The local copy stays valid if
        // setScript replaces the script during the call.
        if (const std::function<void()> hold = self.script().beforeAnswer)
            hold();
        c.write(code == kAesRequest ? self.answerAes(request) : self.answerOlder(request));
        c.close();
    };
}

// Builds the script in a local and assigns it only at the end, so a failure leaves *out untouched.
// On success *out is replaced whole: options not named return to their defaults.
bool cameraLoginScriptFromJson(const nlohmann::json &options, CameraLoginScript *out, std::string *error)
{
    CameraLoginScript s;
    if (!options.is_object()) {
        *error = "camera login options must be an object";
        return false;
    }
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string &k = it.key();
        const nlohmann::json &v = it.value();
        // A known key with the wrong type falls through to the final error, so "unknownAes": 1 is
        // rejected rather than read as true.
        if (k == "unknownAes" && v.is_boolean()) {
            s.unknownAes = v.get<bool>();
        } else if ((k == "aesStatus" || k == "aesCode" || k == "olderResultWord") && v.is_number_integer()) {
            const int32_t n = int32_t(v.get<int64_t>());
            if (k == "aesStatus")
                s.aesStatus = n;
            else if (k == "aesCode")
                s.aesCode = n;
            else
                s.olderResultWord = n;
        } else {
            *error = "camera login option \"" + k + "\" is unknown or has the wrong type";
            return false;
        }
    }
    *out = s;
    return true;
}

} // namespace sim
