// The shop pages' "PayMe" script message and the payment request made from
// it.
//
// A message body is Base64 (characters outside the alphabet skipped) of
// UTF-8 JSON: an array whose first three elements are objects holding
// "type", "key" and "str" in that order. Type "0" means "str" is hex text of
// AES-128-ECB cipher bytes under the key zero-padded to 16 bytes; any other
// type means Base64 of triple-DES-CBC cipher bytes under the key's first 24
// bytes and the IV setting. The plain text is the order: a JSON object whose
// "prepay_id" and "nonce_str" texts go into the payment request.
//
// The key travels with its cipher text, so the cipher hides nothing from
// anyone who reads the page: it only keeps the message's shape. The pages of
// the shop and the payment app are peers of their own, so the request is
// still signed here, with the merchant key, as they expect; the key enters
// only the digested text, never the request, and is never logged.
//
// Stateless; any thread.
#pragma once

#include "platform/PaymentApp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace payme {

// Why a message gave no order. The reason, never the message, is what the
// screen logs.
enum class Refusal {
    None,
    NotBase64, // nothing left after decoding, or not UTF-8
    NotThreeObjects, // not JSON, or not an array whose first three elements are objects
    MissingKey, // "type", "key" or "str" absent or not a text
    Undecipherable, // the cipher failed (wrong key, bad padding, not hex or Base64, not UTF-8)
    OrderNotObject, // the plain text is not a JSON object
    OrderIncomplete, // "prepay_id" or "nonce_str" absent or not a text
};

// A short English name of the refusal for the log.
const char *refusalName(Refusal refusal);

struct Order {
    std::string prepayId; // "prepay_id"
    std::string nonceStr; // "nonce_str"
};

// Reads a message body to its order; nothing (and the reason in *why) for
// anything else.
std::optional<Order> readMessage(std::string_view body, Refusal *why = nullptr);

// The payment request of an order: partner mchId, the order's prepayment id
// and nonce, package "Sign=AppPay", the given timestamp; no sign yet.
platform::PayReq paymentRequest(const Order &order, const std::string &mchId, uint32_t timeStamp);

// The sign of a request: upper-case hex MD5 of
// "appid=<appId>&noncestr=<nonce>&package=Sign=AppPay&partnerid=<partner>
// &prepayid=<prepay>&timestamp=<timeStamp>&key=<spKey>" (no line break).
std::string signSet(const platform::PayReq &request, const std::string &appId, const std::string &timeStamp,
    const std::string &spKey);

} // namespace payme
