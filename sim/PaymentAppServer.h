// The simulated payment app: takes the payment requests the client hands
// over and answers as the payment app would after the user paid (or not).
//
// One operation: POST /pay with a JSON object {appid, partnerid, prepayid,
// package, noncestr, timestamp (number), sign}. The request is checked as
// the payment service checks it: the application and partner identifiers it
// knows, package "Sign=AppPay", and sign = upper-case hex MD5 of
// "appid=A&noncestr=N&package=Sign=AppPay&partnerid=P&prepayid=I&timestamp=T&key=K"
// with its own copy of the merchant key. The answer is {"errCode": 0} when
// the check passes and the stand-in is set to pay, {"errCode": -1} when it
// is set to fail, and {"errCode": -1} for a request that fails the check.
// Anything but such an object gets 400.
//
// Role "payapp" (http) for the fleet, with options "appId", "mchId",
// "spKey", "answer" ("success" or "fail").
//
// Every member is safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace sim {

struct PayAppSettings {
    std::string appId = "wqclient-pay";
    std::string mchId = "1900000109";
    std::string spKey = "8934e7d15453e97507ef794cf7b0519d";
    bool pay = true; // answer "success" (else "fail") to a request that checks out
};

struct PayAppRequest {
    nlohmann::json body; // discarded when it was not JSON
    bool signOk = false; // identifiers, package and sign all as expected
    int errCode = -1; // what was answered
};

class PaymentAppServer {
public:
    void set(const PayAppSettings &settings);
    PayAppSettings settings() const;
    std::vector<PayAppRequest> requests() const;

    // The sign the stand-in expects: upper-case hex MD5 of the fields and
    // the key, joined as the payment service does.
    static std::string expectedSign(const std::string &appId, const std::string &nonce, const std::string &partner,
                                    const std::string &prepayId, const std::string &timeStamp,
                                    const std::string &spKey);

    HttpServer::Handler handler();
    HttpReply answer(const HttpRequest &request);

    static void registerRole(RoleRegistry &roles);

private:
    mutable std::mutex mutex_;
    PayAppSettings settings_;
    std::vector<PayAppRequest> requests_;
};

} // namespace sim
