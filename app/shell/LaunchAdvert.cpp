/*
 * Builds the address of the launch advertisement's request and turns the server's answer into a
 * Reply with plain fields. requestUrl() takes the text of requestJson(), wraps it in Base64 and
 * then in percent escapes. parseReply() goes the other way, through small member readers that give
 * 0 or empty text where a member is absent or of the wrong type. The file name helpers work on the
 * address that a picture reply carries. No state is kept between calls.
 */
#include "app/shell/LaunchAdvert.h"

#include "app/http/WebClient.h"
#include "platform/OutsideJson.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <cctype>
#include <limits>

namespace launchad {

namespace {

using json = nlohmann::json;

// A whole number member: a JSON integer, or decimal text; absent, of another
// type or out of range gives 0.
long long wholeNumber(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_integer())
        return it->get<long long>();
    if (it->is_string()) {
        const std::string &text = it->get_ref<const std::string &>();
        // Eighteen characters hold at most 999999999999999999, which fits a long long, so the loop
        // below cannot overflow. A minus sign counts as one of the eighteen.
        if (text.empty() || text.size() > 18)
            return 0;
        size_t i = text[0] == '-' ? 1 : 0;
        if (i == text.size())
            return 0;
        long long value = 0;
        for (; i < text.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return 0;
            value = value * 10 + (text[i] - '0');
        }
        return text[0] == '-' ? -value : value;
    }
    return 0;
}

// A value outside int gives 0 rather than its low bits: 4294967297 would otherwise turn into 1.
int smallNumber(const json &object, const char *key)
{
    const long long v = wholeNumber(object, key);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return 0;
    return int(v);
}

// Ids are unsigned, so -1 gives 0 and not 4294967295.
uint32_t idNumber(const json &object, const char *key)
{
    const long long v = wholeNumber(object, key);
    return v < 0 || v > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(v);
}

std::string textMember(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The server writes a line break as the two characters backslash and n.
std::string withLineBreaks(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            // Steps over the n, so that the pair leaves one character: "a", backslash, "n", "b"
            // becomes three characters. A backslash before anything else, or at the very end, is
            // copied as it stands.
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

std::string requestJson(const RequestFields &fields)
{
    // The server's order; nlohmann keeps objects sorted, so the text is
    // written member by member.
    const std::pair<const char *, json> members[] = {
        { "app_id", fields.appId },
        { "app_ver", kAppVersion },
        { "ad_id", fields.adId },
        { "app_name", fields.appName },
        { "ms_id", fields.msId },
        { "type", fields.type },
        { "size", fields.size },
        { "language", fields.language },
    };
    std::string text = "{";
    for (const auto &[key, value] : members) {
        // The text is longer than its opening brace only once a member has been written, so the
        // first one gets no comma.
        if (text.size() > 1)
            text += ',';
        // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8; the
        // library's default handler would throw on such an application name.
        text += json(key).dump() + ':' + value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return text + '}';
}

std::string requestUrl(const std::string &host, const RequestFields &fields)
{
    const QByteArray base64 = QByteArray::fromStdString(requestJson(fields)).toBase64();
    return "http://" + host + "/ad/?param=" + webclient::escapeQueryComponent(base64.toStdString());
}

// Whole tags are compared, not prefixes: "zh-Hans-CN" gives "cn", while "zh-Hant-TW" and "en-US"
// fall through to the interface language's code.
std::string requestLanguage(const std::string &preferred, const std::string &interfaceLanguage)
{
    for (const char *chinese : { "zh-Hans-CN", "zh-Hans", "zh-Hant-CN", "zh-Hant" })
        if (preferred == chinese)
            return "cn";
    if (preferred == "en-CN" || preferred == "en")
        return "en";
    return interfaceLanguage;
}

Reply parseReply(const std::string &body)
{
    Reply reply;
    const json doc = platform::parseOutsideJson(body);
    if (doc.is_discarded() || !doc.is_object())
        return reply;
    const long long result = wholeNumber(doc, "result");
    if (result == kNoAdvertisement) {
        reply.kind = Reply::Kind::NoAdvertisement;
        return reply;
    }
    // An absent result also reads as 0, so its presence is tested apart; without that an empty
    // object would go on as a success.
    if (result != 0 || !doc.contains("result"))
        return reply;
    const auto dataIt = doc.find("data");
    // A missing or mistyped "data" becomes an empty object. A reply of type 1 is then still a
    // Picture, with an empty address and zeros, so the kind alone does not promise an address.
    const json data = dataIt != doc.end() && dataIt->is_object() ? *dataIt : json::object();
    switch (wholeNumber(doc, "type")) {
    case 1:
        reply.kind = Reply::Kind::Picture;
        reply.image = textMember(data, "image");
        reply.adId = idNumber(data, "ad_id");
        reply.duration = smallNumber(data, "duration");
        reply.frequency = smallNumber(data, "frequency");
        break;
    case 2:
        reply.kind = Reply::Kind::Text;
        reply.msId = idNumber(data, "ms_id");
        reply.title = textMember(data, "title");
        reply.message = withLineBreaks(textMember(data, "message"));
        reply.priority = smallNumber(data, "priority");
        break;
    default:
        break;
    }
    return reply;
}

std::string lastPathComponent(const std::string &address)
{
    const size_t slash = address.rfind('/');
    return slash == std::string::npos ? address : address.substr(slash + 1);
}

// For "a/b/pic.png" only "pic.png" is hashed, and the name is "ad-", 32 digits and ".png", 39
// characters in all. The same last component in another folder gives the same name.
std::string cacheFileName(const std::string &address)
{
    const std::string component = lastPathComponent(address);
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(component), QCryptographicHash::Sha256);
    std::string name = "ad-" + hash.toHex().left(32).toStdString();
    const size_t dot = component.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = component.substr(dot + 1);
        bool plain = !extension.empty() && extension.size() <= 5;
        // The cast keeps bytes above 127 from reaching isalnum() as negative numbers, which it
        // does not accept.
        for (const char c : extension)
            plain = plain && std::isalnum(static_cast<unsigned char>(c));
        if (plain)
            name += '.' + extension;
    }
    return name;
}

bool isPlainFileName(const std::string &name)
{
    // A call that takes a C string would stop at a NUL and act on a shorter name than the one
    // tested here.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace launchad
