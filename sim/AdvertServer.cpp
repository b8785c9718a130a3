// The simulated advertising server (see AdvertServer.h).
#include "sim/AdvertServer.h"

#include <array>
#include <cctype>
#include <stdexcept>

#include "sim/Base64Text.h"
#include "sim/JsonInput.h"

namespace sim {

using nlohmann::json;

namespace {

// Answers HTTP requests as an advertising service would: the advertisement address returns JSON
// chosen by the settings, and any path below the picture address returns one PNG built in memory.
// A handler, from handler() or from the registered role, passes each request to answer, which
// records or counts it, checks its param and picks the reply. One mutex guards the settings, the
// recorded requests and the picture count, so settings can be changed and results read while
// requests arrive.
const std::string kAdPath = "/ad/";
const std::string kPicturePath = "/ad/img/";

// --- a PNG drawn here: stored (uncompressed) deflate blocks need no zlib ---

uint32_t crc32(const std::string &bytes)
{
    // The byte-wise table of the CRC-32 that PNG uses, built once on first use. Entry n is the
    // result of pushing the byte n through eight single-bit steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (const unsigned char b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and the zlib checksum need: 160 becomes 00 00 00 A0.
void putBigEndian(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xFF));
}

void putChunk(std::string &png, const char *type, const std::string &data)
{
    // The length counts the data alone, while the checksum covers the four type letters and the
    // data. An empty chunk is written with length 0.
    putBigEndian(png, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putBigEndian(png, crc32(typed));
}

// Wraps raw in a zlib stream without compressing it. A stored block's length has 16 bits, so the
// data is cut at 65535 bytes: the picture's 284 x 481 = 136604 bytes become blocks of 65535, 65535
// and 5534. The loop tests at its end so that empty input still gets the one final block a stream
// needs.
std::string zlibStored(const std::string &raw)
{
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(char(last ? 1 : 0));
        // The length goes low byte first, followed by its bitwise complement, which a decoder
        // checks against it.
        out.push_back(char(n & 0xFF));
        out.push_back(char(n >> 8));
        out.push_back(char(~n & 0xFF));
        out.push_back(char((~n >> 8) & 0xFF));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // The Adler-32 checksum, taken over the raw bytes and not over the blocks. The bytes must be
    // read as unsigned, or values from 128 up would be added as negative numbers.
    uint32_t a = 1, b = 0;
    for (const unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

// A portrait picture: a blue-to-orange sky, a sun and three stripes, so that
// a person looking at the screen sees it is the advertisement.
std::string drawPicture()
{
    const int w = 160, h = 284;
    std::string raw;
    raw.reserve(size_t(h) * (1 + 3 * w));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0'); // no filter
        for (int x = 0; x < w; ++x) {
            // Multiplies before dividing, since y / h alone is 0 in whole numbers. The top row is
            // (30, 90, 220) and row 142, halfway down, is (140, 120, 130); the values stay within
            // a byte down to the last row.
            int r = 30 + 220 * y / h, g = 90 + 60 * y / h, bl = 220 - 180 * y / h;
            const int dx = x - 80, dy = y - 90;
            if (dx * dx + dy * dy < 30 * 30)
                r = 255, g = 230, bl = 60;
            // Rows 191 to 199 turn near white, then ten rows each from 214, 238 and 262.
            if (y > 190 && (y - 190) % 24 < 10)
                r = g = bl = 250;
            raw.push_back(char(r));
            raw.push_back(char(g));
            raw.push_back(char(bl));
        }
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, w);
    putBigEndian(header, h);
    // The explicit length is needed because the text holds zero bytes; without it the string would
    // end after two.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibStored(raw));
    putChunk(png, "IEND", {});
    return png;
}

// Every key must be there with the right JSON type: a number sent as text, or 1.0 for an integer,
// fails. Extra keys are ignored. The object test comes first so that a discarded value or an array
// ends here as incomplete.
bool requestIsComplete(const json &param)
{
    if (!param.is_object())
        return false;
    for (const char *key : { "app_id", "app_ver", "ad_id", "ms_id", "type" })
        if (!param.contains(key) || !param.at(key).is_number_integer())
            return false;
    for (const char *key : { "app_name", "size", "language" })
        if (!param.contains(key) || !param.at(key).is_string())
            return false;
    return true;
}

} // namespace

std::optional<std::string> AdvertServer::decodeBase64(const std::string &text)
{
    // Padded, and nothing but the alphabet: a "+" turned into a space on the
    // way is an error, not a character to skip.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        // "=" may stand only in the last two places, and in the last but one only if another
        // follows: "QQ==" and "QUI=" pass, "Q=Q=" does not.
        const bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!(std::isalnum(c) || c == '+' || c == '/' || padding))
            return std::nullopt;
    }
    return fromBase64(text);
}

const std::string &AdvertServer::picture()
{
    // Drawn on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string png = drawPicture();
    return png;
}

void AdvertServer::set(const AdvertSettings &settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

AdvertSettings AdvertServer::settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

std::vector<AdvertRequest> AdvertServer::requests() const
{
    // Returns a copy, so the caller can go through it while new requests are being added.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t AdvertServer::pictureRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pictureRequests_;
}

HttpServer::Handler AdvertServer::handler()
{
    // The handler doesn't keep the server alive: once the server is gone it answers 503. The
    // server must be owned by a shared_ptr, or the weak pointer is empty from the start.
    std::weak_ptr<AdvertServer> weak = weak_from_this();
    return [weak](const HttpRequest &request) {
        const std::shared_ptr<AdvertServer> self = weak.lock();
        return self ? self->answer(request) : HttpReply { 503, "text/plain", "gone" };
    };
}

HttpReply AdvertServer::answer(const HttpRequest &request)
{
    // Held for the whole reply. The mutex isn't recursive, so code in here must use the members
    // directly and not call settings() or requests().
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.method == "GET" && request.path.rfind(kPicturePath, 0) == 0) {
        // Counted even when the picture is then refused, so a test can see that the client asked
        // for it.
        ++pictureRequests_;
        if (!settings_.servePicture)
            return { 404, "text/plain", "no such picture" };
        return { 200, "image/png", picture() };
    }
    if (request.method != "GET" || request.path != kAdPath)
        return { 404, "text/plain", "not found" };
    AdvertRequest seen;
    seen.target = request.target;
    // Stands for "no usable param". It stays when the query, the field or valid Base64 is missing,
    // and it fails the completeness check below.
    seen.param = json(json::value_t::discarded);
    const size_t query = request.target.find('?');
    if (query != std::string::npos) {
        const auto fields = decodeQuery(request.target.substr(query + 1));
        const auto param = fields.find("param");
        if (param != fields.end())
            if (const std::optional<std::string> text = decodeBase64(param->second))
                seen.param = parseJsonInput(*text);
    }
    // Recorded before the check, so incomplete requests can be looked at too. Picture requests and
    // unknown paths don't get this far.
    requests_.push_back(seen);
    if (!requestIsComplete(seen.param))
        return HttpReply::json(R"({"result":-1})");
    const AdvertSettings &s = settings_;
    switch (s.answer) {
    case AdvertSettings::Answer::Picture:
        // The picture address is built from the host the client named in its request, so the
        // client comes back by the same address.
        return HttpReply::json(json { { "result", 0 }, { "type", 1 },
            { "data", { { "image", "http://" + request.host + kPicturePath + s.imageName }, { "ad_id", s.adId },
                          { "duration", s.duration }, { "frequency", s.frequency } } } }
                                   .dump());
    case AdvertSettings::Answer::Text:
        return HttpReply::json(json { { "result", 0 }, { "type", 2 },
            { "data", { { "ms_id", s.msId }, { "title", s.title }, { "message", s.message },
                          { "priority", s.priority } } } }
                                   .dump());
    case AdvertSettings::Answer::NoAdvertisement:
        return HttpReply::json(R"({"result":-1005})");
    case AdvertSettings::Answer::NotJson:
        return { 200, "text/plain", "advertisements are resting" };
    }
    return HttpReply::json(R"({"result":-1})");
}

// Options are read when the role's handler is made, so a wrong type or an unknown answer throws
// there and not during a request. Integer options that are absent keep the defaults of
// AdvertSettings.
void AdvertServer::registerRole(RoleRegistry &roles)
{
    roles.addHttp("advert", [](const PeerContext &ctx) -> HttpServer::Handler {
        const json &o = ctx.spec.options;
        AdvertSettings s;
        const auto integer = [&o](const char *key, auto &field) {
            if (!o.contains(key))
                return;
            if (!o.at(key).is_number_integer())
                throw std::invalid_argument(std::string("\"") + key + "\" must be an integer");
            // field is a reference, so decay_t strips that to give get() the member's plain type.
            field = o.at(key).get<std::decay_t<decltype(field)>>();
        };
        integer("adId", s.adId);
        integer("duration", s.duration);
        integer("frequency", s.frequency);
        integer("msId", s.msId);
        integer("priority", s.priority);
        s.imageName = textOption(o, "imageName", s.imageName);
        s.title = textOption(o, "title", s.title);
        s.message = textOption(o, "message", s.message);
        std::string answer = "picture";
        answer = textOption(o, "answer", answer);
        if (answer == "picture")
            s.answer = AdvertSettings::Answer::Picture;
        else if (answer == "text")
            s.answer = AdvertSettings::Answer::Text;
        else if (answer == "none")
            s.answer = AdvertSettings::Answer::NoAdvertisement;
        else if (answer == "garbage")
            s.answer = AdvertSettings::Answer::NotJson;
        else
            throw std::invalid_argument("\"answer\" must be picture, text, none or garbage");
        // handler() wouldn't do here: it holds only a weak pointer, and with this local pointer
        // gone each request would get 503.
        auto server = std::make_shared<AdvertServer>();
        server->set(s);
        // The fleet keeps the handler; the handler keeps the server.
        return [server](const HttpRequest &request) { return server->answer(request); };
    });
}

} // namespace sim
