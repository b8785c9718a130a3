// The simulated cloud shop server: the web pages the client's shop screen
// shows, which ask for payments by posting "PayMe" script messages.
//
// Pages (HTML; "token" is the account's access token, checked as the cloud
// file server does, by the fleet's token key):
//   /shop/home                the start page: no token needed
//   /shop/login?token=T       the shop's entry: with a valid token a welcome
//                             page linking to the service list, else a
//                             "Please log in" page (200, as a web shop does)
//   /shop/service?token=T     the service list: one buy button per cipher
//                             ("payAes", "payDes"); "Please log in" without
//                             a valid token
//   /shop/frame?token=T       the service list with a frame of the other
//                             origin inside, whose page posts to the shop
//   /site/login?access_token=T&ver=N, /user/service-list?access_token=T&ver=N
//                             the addresses the client's cloud service screen
//                             opens to buy and to renew: as /shop/login and
//                             /shop/service
//   /other/pay                (other origin) posts a "PayMe" message at once
//   /other/frame              (other origin, for the frame) posts one to the
//                             page that holds it
// A button posts window.postMessage({name: "PayMe", body}, "*"). The other
// origin is the same server reached on its second listener (another
// loopback address): the role wants two addresses.
//
// A "PayMe" body is Base64 of the JSON [{"type"}, {"key"}, {"str"}]: type
// "0" is AES-128-ECB (key zero-padded to 16 bytes) as upper-case hex, type
// "1" triple-DES-CBC (first 24 key bytes, the IV option) as Base64, of the
// order {"prepay_id", "nonce_str", "total_fee"}. Every order the pages
// hand out is remembered.
//
// The pages are in Chinese for a browser whose Accept-Language puts Chinese
// first, else in English.
//
// Role "shop" (http) for the fleet, with options "tokenKey" (the cloud
// API's), "aesKey", "desKey", "desIV", "otherHost".
//
// Every member is safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace sim {

struct ShopSettings {
    std::string tokenKey = "demo-fleet-token-key";
    std::string aesKey = "shopaeskey2016"; // up to 16 bytes
    std::string desKey = "shop-des-key-0123456789ab"; // 24 bytes used
    std::string desIV = "58263071"; // 8 bytes: the client's triple-DES IV setting
    // The host of the other origin: the server's second listener, on the
    // same port.
    std::string otherHost = "127.0.0.2";
};

struct ShopOrder {
    std::string prepayId;
    std::string nonceStr;
    int totalFee = 0; // in cents
};

class ShopServer {
public:
    void set(const ShopSettings &settings);
    ShopSettings settings() const;

    // The "PayMe" body of a new order, deciphered with AES ("0") or
    // triple-DES (any other type); the order is remembered.
    std::string payMeBody(const std::string &type, ShopOrder *order = nullptr);
    std::vector<ShopOrder> orders() const;

    HttpServer::Handler handler();
    HttpReply answer(const HttpRequest &request);

    // The enciphering the pages use, for the tests' own messages: AES-128-ECB
    // as upper-case hex and triple-DES-CBC as Base64; nothing when OpenSSL
    // fails.
    static std::optional<std::string> aesHex(const std::string &plain, const std::string &key);
    static std::optional<std::string> desBase64(const std::string &plain, const std::string &key,
                                                const std::string &iv);

    static void registerRole(RoleRegistry &roles);

private:
    bool tokenValid(const std::string &token) const;
    std::string payPage(const std::string &title, const std::string &token, bool withFrame, bool chinese);

    mutable std::mutex mutex_;
    ShopSettings settings_;
    std::vector<ShopOrder> orders_;
    uint32_t nextOrder_ = 1;
};

} // namespace sim
