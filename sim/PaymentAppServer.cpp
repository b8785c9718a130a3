// The simulated payment app; see PaymentAppServer.h.
#include "sim/PaymentAppServer.h"
#include "sim/JsonInput.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace sim {

namespace {

using json = nlohmann::json;

// Each byte becomes two digits, high half first, so 0x0a is written as "0A" and the result has 32
// characters. A failed digest gives an empty text.
std::string md5Upper(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1)
        return {};
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

// A missing key and a value that is not a string both read as empty, so a malformed field fails
// the later comparison instead of throwing.
std::string textOf(const json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

void PaymentAppServer::set(const PayAppSettings &settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

PayAppSettings PaymentAppServer::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<PayAppRequest> PaymentAppServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// The order of the fields is part of the signature, with the key last. Values are joined as they
// are, without URL escaping, and a client has to build the identical text.
std::string PaymentAppServer::expectedSign(const std::string &appId, const std::string &nonce,
                                           const std::string &partner, const std::string &prepayId,
                                           const std::string &timeStamp, const std::string &spKey)
{
    return md5Upper("appid=" + appId + "&noncestr=" + nonce + "&package=Sign=AppPay&partnerid=" + partner
                    + "&prepayid=" + prepayId + "&timestamp=" + timeStamp + "&key=" + spKey);
}

// A wrong method or path gets 404 and is not recorded. Other requests are recorded before the
// reply is returned, including malformed ones.
HttpReply PaymentAppServer::answer(const HttpRequest &request)
{
    if (request.method != "POST" || request.path != "/pay")
        return HttpReply::json(R"({"error":"not found"})", 404);
    PayAppRequest seen;
    seen.body = parseJsonInput(request.body);
    // The tests run from left to right, so at() is reached only on an object that has the key. A
    // quoted or negative timestamp ends here with 400.
    if (seen.body.is_discarded() || !seen.body.is_object() || !seen.body.contains("timestamp")
        || !seen.body.at("timestamp").is_number_unsigned()) {
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
        return HttpReply::json(R"({"error":"bad request"})", 400);
    }
    // One copy of the settings serves the whole check, so a concurrent set() cannot mix old and
    // new values.
    const PayAppSettings s = settings();
    const json &b = seen.body;
    const std::string timeStamp = std::to_string(b.at("timestamp").get<uint64_t>());
    // The signature is computed from this server's own app and merchant ids; the ids in the body
    // are compared separately below.
    const std::string sign = expectedSign(s.appId, textOf(b, "noncestr"), s.mchId, textOf(b, "prepayid"), timeStamp,
                                          s.spKey);
    seen.signOk = textOf(b, "appid") == s.appId && textOf(b, "partnerid") == s.mchId
        && textOf(b, "package") == "Sign=AppPay" && !textOf(b, "prepayid").empty() && textOf(b, "sign") == sign;
    // A good signature with payment switched off also gives -1, so signOk in the recorded request
    // tells that case from a bad signature. Both are answered without an HTTP error status.
    seen.errCode = seen.signOk && s.pay ? 0 : -1;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
    }
    return HttpReply::json(json { { "errCode", seen.errCode } }.dump());
}

HttpServer::Handler PaymentAppServer::handler()
{
    // The handler keeps a plain pointer to this object, which must outlive it.
    return [this](const HttpRequest &request) { return answer(request); };
}

void PaymentAppServer::registerRole(RoleRegistry &roles)
{
    // Runs for each peer, so each has its own settings and request list. An unknown "answer"
    // option throws before a server is made.
    roles.addHttp("payapp", [](const PeerContext &ctx) -> HttpServer::Handler {
        const json &o = ctx.spec.options;
        PayAppSettings s;
        s.appId = textOption(o, "appId", s.appId);
        s.mchId = textOption(o, "mchId", s.mchId);
        s.spKey = textOption(o, "spKey", s.spKey);
        std::string answer = "success";
        answer = textOption(o, "answer", answer);
        if (answer != "success" && answer != "fail")
            throw std::invalid_argument("\"answer\" must be success or fail");
        s.pay = answer == "success";
        auto server = std::make_shared<PaymentAppServer>();
        server->set(s);
        // Capturing the shared pointer keeps the server alive as long as its handler.
        return [server](const HttpRequest &request) { return server->answer(request); };
    });
}

} // namespace sim
