// The command family of a simulated camera (see CameraCommands.h).
#include "sim/CameraCommands.h"

#include <mutex>

namespace sim {

namespace {

constexpr auto kRequestWait = std::chrono::milliseconds(5000);
constexpr size_t kSeenKept = 1000; // the newest requests kept for tests and logs

// The table maps a request code to its answer function. answer() looks only here, so a code that
// no add function puts in gets the unknown reply.
CommandAnswers allAnswers()
{
    CommandAnswers a;
    addNetworkAnswers(a);
    addVersionAlarmAnswers(a);
    addPresetAnswers(a);
    addRecordTimeAccountAnswers(a);
    addSensorAnswers(a);
    return a;
}

} // namespace

// The copies of a CameraCommands share one State. The camera pointer and the table are set in the
// constructor and only read afterwards, so they are used without the mutex.
struct CameraCommands::State {
    std::shared_ptr<CameraModel> camera;
    CommandAnswers answers;
    mutable std::mutex mutex;
    CommandScript script; // guarded by mutex
    std::vector<CommandSeen> seen; // guarded by mutex; the newest kSeenKept

    // The oldest entry goes before the new one is added, so the 1001st request pushes out the
    // first.
    void record(const CommandSeen &s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (seen.size() >= kSeenKept)
            seen.erase(seen.begin());
        seen.push_back(s);
    }
};

CameraCommands::CameraCommands(std::shared_ptr<CameraModel> camera)
    : state_(std::make_shared<State>())
{
    state_->camera = std::move(camera);
    state_->answers = allAnswers();
}

void CameraCommands::setScript(const CommandScript &script)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script = script;
}

CommandScript CameraCommands::script() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->script;
}

std::vector<CommandSeen> CameraCommands::seen() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
}

void CameraCommands::clearSeen()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->seen.clear();
}

// This list is separate from the answer table, so a new command needs its code in both.
const std::vector<int32_t> &CameraCommands::familyCodes()
{
    static const std::vector<int32_t> codes { 110, 111, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 127,
        128, 129, 130, 131, 132, 133, 134, 141, 142, 143, 144 };
    return codes;
}

// The code here is the reply's own, such as 211 for request 111; refusal() takes the request code
// and adds the 100 itself.
Bytes CameraCommands::reply(int32_t code, int32_t status, int32_t word)
{
    Bytes r(kFrameSize, 0);
    wire::putLE32(r, 0, uint32_t(code));
    wire::putLE32(r, 4, uint32_t(status));
    wire::putLE32(r, 8, uint32_t(word));
    return r;
}

void CameraCommands::refuse(CommandCall &call, const std::string &problem, int32_t reason)
{
    call.problem = problem;
    call.replies.push_back(refusal(wire::getLE32s(call.request, 0), reason));
}

// On false the refusal is already among the replies, so the caller must just return; another reply
// would be sent as a second frame.
bool CameraCommands::deviceIdAt(CommandCall &call, size_t offset)
{
    if (wire::getLE32s(call.request, offset) == call.camera.deviceId)
        return true;
    refuse(call, "device ID at " + std::to_string(offset));
    return false;
}

std::vector<Bytes> CameraCommands::answer(const Bytes &request) const
{
    // One copy of the script serves the whole request, so a setScript() from another thread cannot
    // change the rules halfway.
    const CommandScript script = this->script();
    CommandSeen seen;
    seen.code = wire::getLE32s(request, 0);
    seen.whole = request.size() == kFrameSize;
    std::vector<Bytes> replies;

    const int32_t code = seen.code;
    const auto answer = state_->answers.find(code);
    // An unknown command wins over a scripted refusal, and both skip the credential check and
    // leave the camera untouched.
    if (script.unknown.count(code) || answer == state_->answers.end()) {
        replies.push_back(reply(kUnknown, 0, 0));
    } else if (const auto refused = script.refuse.find(code); refused != script.refuse.end()) {
        replies.push_back(refusal(code, refused->second));
    } else {
        // The credential check and the answer run inside one update() of the model, so a command's
        // reads and writes form one step.
        replies = state_->camera->update([&](CameraData &cam) {
            CommandCall call { request, cam, script, {}, {} };
            // With both the name and the password wrong, the reason is 1011, as the name is
            // checked first.
            if (wire::getText(request, 4, 32) != cam.user) {
                call.problem = "user name";
                call.replies.push_back(refusal(code, kBadUser));
            } else if (wire::getText(request, 36, 32) != cam.password) {
                call.problem = "password";
                call.replies.push_back(refusal(code, kBadPassword));
            } else {
                answer->second(call);
            }
            seen.problem = call.problem;
            return call.replies;
        });
    }
    // This comes last and so also renumbers refusals, -100 replies and every 210 and 310 of a
    // Wi-Fi list.
    if (const auto other = script.replyCode.find(code); other != script.replyCode.end())
        for (Bytes &r : replies)
            wire::putLE32(r, 0, uint32_t(other->second));

    // Recording happens before serve() writes anything, so a client that has its reply already
    // finds the request in seen().
    state_->record(seen);
    return replies;
}

void CameraCommands::serve(Connection &c, const Bytes &head) const
{
    Bytes request = head;
    // The head counts towards the 412 bytes: after a head of 4, another 408 are read.
    if (request.size() < kFrameSize
        && c.readExact(kFrameSize - request.size(), request, kRequestWait) != ReadStatus::Ok) {
        CommandSeen seen;
        seen.code = wire::getLE32s(request, 0);
        seen.problem = "short request";
        state_->record(seen);
        c.close(); // a short request gets no answer
        return;
    }
    for (const Bytes &r : answer(request))
        if (!c.write(r))
            break;
    if (script().stayOpen)
        c.drain();
    c.close();
}

RequestHandler CameraCommands::requestHandler() const
{
    // The captured copy keeps the state alive after the original object is gone, and a later
    // setScript() on the original still reaches the handler.
    const CameraCommands self = *this; // shares the state
    return [self](Connection &c, const Bytes &head) { self.serve(c, head); };
}

} // namespace sim
