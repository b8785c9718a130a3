// The "PayMe" message and the payment request; see PayMeMessage.h.
#include "app/cloud/PayMeMessage.h"

#include "WQSDK/connect/AES128Util.h"
#include "app/widgets/NSStringFormatter.h"
#include "platform/OutsideJson.h"

#include <nlohmann/json.hpp>

namespace payme {

namespace {

// Lets readMessage record the reason and return nothing in one expression; why may be null.
std::optional<Order> refuse(Refusal reason, Refusal *why)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

// The text under key in element index of the array, if there is one.
const nlohmann::json *textAt(const nlohmann::json &array, size_t index, const char *key)
{
    // Indexing a const JSON array past its end is undefined, so readMessage checks the size and
    // the element kinds before it calls this. The result points into array, which must outlive it.
    const auto it = array[index].find(key);
    return it != array[index].end() && it->is_string() ? &*it : nullptr;
}

} // namespace

const char *refusalName(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return "none";
    case Refusal::NotBase64:
        return "body is not Base64 of UTF-8";
    case Refusal::NotThreeObjects:
        return "not an array of three objects";
    case Refusal::MissingKey:
        return "type, key or str missing";
    case Refusal::Undecipherable:
        return "order could not be deciphered";
    case Refusal::OrderNotObject:
        return "order is not a JSON object";
    case Refusal::OrderIncomplete:
        return "order lacks prepay_id or nonce_str";
    }
    return "unknown";
}

std::optional<Order> readMessage(std::string_view body, Refusal *why)
{
    // Clears a reason left by an earlier call, so that after success the caller reads None.
    if (why)
        *why = Refusal::None;
    const auto decoded = NSStringFormatter::base64Decode(
        QString::fromUtf8(body.data(), qsizetype(body.size())));
    if (!decoded || decoded->isEmpty())
        return refuse(Refusal::NotBase64, why);
    const nlohmann::json doc = platform::parseOutsideJson(decoded->toStdString());
    // The array and size tests come first because the indexing after them relies on both. Elements
    // past the third are accepted and ignored.
    if (doc.is_discarded() || !doc.is_array() || doc.size() < 3 || !doc[0].is_object() || !doc[1].is_object()
        || !doc[2].is_object())
        return refuse(Refusal::NotThreeObjects, why);
    const nlohmann::json *type = textAt(doc, 0, "type");
    const nlohmann::json *key = textAt(doc, 1, "key");
    const nlohmann::json *str = textAt(doc, 2, "str");
    if (!type || !key || !str)
        return refuse(Refusal::MissingKey, why);
    // The type is compared as text, so "1", "00" and "" all take the triple-DES branch. A JSON
    // number 0 does not get this far: textAt accepts only strings, so it was refused as
    // MissingKey.
    const std::optional<std::string> plain = type->get<std::string>() == "0"
        ? AES128Util::AES128Decrypt(str->get<std::string>(), key->get<std::string>())
        : AES128Util::TripleDES(str->get<std::string>(), 1, key->get<std::string>());
    if (!plain)
        return refuse(Refusal::Undecipherable, why);
    const nlohmann::json order = platform::parseOutsideJson(*plain);
    if (order.is_discarded() || !order.is_object())
        return refuse(Refusal::OrderNotObject, why);
    const auto prepay = order.find("prepay_id");
    const auto nonce = order.find("nonce_str");
    // Each iterator is compared with end before it is dereferenced. Only presence and kind are
    // checked, so an empty "prepay_id" or "nonce_str" still makes an order.
    if (prepay == order.end() || !prepay->is_string() || nonce == order.end() || !nonce->is_string())
        return refuse(Refusal::OrderIncomplete, why);
    return Order { prepay->get<std::string>(), nonce->get<std::string>() };
}

// The time stamp goes in here as a number, while signSet takes it as text. The caller must give
// both the same value, 1700000000 here and "1700000000" there, or the sign will not match the
// request.
platform::PayReq paymentRequest(const Order &order, const std::string &mchId, uint32_t timeStamp)
{
    platform::PayReq request;
    request.partnerId = mchId;
    request.prepayId = order.prepayId;
    request.package = "Sign=AppPay";
    request.nonceStr = order.nonceStr;
    request.timeStamp = timeStamp;
    return request;
}

// Takes nonce, partner and prepayment ID from the request, but not its package, which is spelled
// out again here: a change to the package in paymentRequest must be made in this text too. The
// values are joined raw, without URL escaping, and the digest depends on the exact order of the
// fields.
std::string signSet(const platform::PayReq &request, const std::string &appId, const std::string &timeStamp,
    const std::string &spKey)
{
    const std::string text = "appid=" + appId + "&noncestr=" + request.nonceStr
        + "&package=Sign=AppPay&partnerid=" + request.partnerId + "&prepayid=" + request.prepayId
        + "&timestamp=" + timeStamp + "&key=" + spKey;
    return NSStringMD5::MD5(QString::fromStdString(text)).toUpper().toStdString();
}

} // namespace payme
