// The simulated cloud shop server; see ShopServer.h.
#include "sim/ShopServer.h"

#include "sim/Base64Text.h"
#include "sim/CloudApiServer.h"
#include "sim/LoginCipher.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace sim {

namespace {

using json = nlohmann::json;

// Builds the shop's pages on request and makes up a new order for every payment message put into
// them. answer() takes each request: it maps the path, settles the pages that need no token, then
// checks the token and renders the rest. payMeBody() turns an order into the enciphered message,
// which postScript() wraps in script. Settings, the order list and the order counter are shared
// between threads under one mutex; it is not recursive, so code holding it must not call
// settings() or orders().
HttpReply html(std::string body, int status = 200)
{
    return { status, "text/html; charset=utf-8", std::move(body) };
}

std::string page(const std::string &title, const std::string &content)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
        + "</title><style>body{font-family:sans-serif;background:#eef6ff;margin:0;padding:56px 16px 16px}"
          "h1{font-size:20px;color:#0081e2}button{display:block;width:100%;margin:12px 0;padding:12px;"
          "font-size:16px;background:#0081e2;color:#fff;border:0;border-radius:6px}"
          "iframe{width:100%;height:80px;border:1px solid #ccc}</style></head><body>"
        + content + "</body></html>";
}

// A script that posts the body as a "PayMe" message to target ("window" or
// "parent").
std::string postScript(const std::string &target, const std::string &body)
{
    // dump() writes the body as a quoted, escaped string, which the script reads as a string
    // literal. Its double quotes are why the onclick attributes that hold this text are enclosed
    // in single quotes.
    return target + ".postMessage({name: \"PayMe\", body: " + json(body).dump() + "}, \"*\");";
}

std::string hex(const unsigned char *data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// The shop's texts in Chinese, for a browser that asks for it.
std::string say(bool chinese, const std::string &english)
{
    static const std::map<std::string, std::string> texts = {
        { "Cloud storage plans", "云存储套餐" },
        { "Cloud storage, 7 days: 9.90", "云存储，7天：9.90" },
        { "Cloud storage, 30 days: 29.90", "云存储，30天：29.90" },
        { "Buy (order A)", "购买（订单A）" },
        { "Buy (order B)", "购买（订单B）" },
        { "Shop home", "商城首页" },
        { "Account", "账户" },
        { "Cloud shop", "云商城" },
        { "Cloud storage for your cameras.", "为您的摄像机提供云存储。" },
        { "Please log in", "请登录" },
        { "The login has expired.", "登录已过期。" },
        { "Welcome", "欢迎" },
        { "Not found", "未找到" },
        { "Not allowed", "不允许" },
        { "Another site", "其他网站" },
        { "Frame", "框架" },
        { "Another site inside", "内嵌的其他网站" },
    };
    // A text without a translation falls back to its English, so a new page text shows
    // untranslated until it has an entry here under exactly the same words.
    const auto it = chinese ? texts.find(english) : texts.end();
    return it == texts.end() ? english : it->second;
}

} // namespace

void ShopServer::set(const ShopSettings &settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

ShopSettings ShopServer::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<ShopOrder> ShopServer::orders() const
{
    std::lock_guard lock(mutex_);
    return orders_;
}

std::optional<std::string> ShopServer::aesHex(const std::string &plain, const std::string &key)
{
    const auto cipher = aesEcbEncrypt(wire::Bytes(plain.begin(), plain.end()), key);
    if (!cipher)
        return std::nullopt;
    return hex(cipher->data(), cipher->size());
}

std::optional<std::string> ShopServer::desBase64(const std::string &plain, const std::string &key,
                                                 const std::string &iv)
{
    unsigned char k[24] = {};
    unsigned char v[8] = {};
    // Shorter keys and IVs keep trailing zero bytes and longer ones are cut: the default desKey
    // has 25 characters, so its last one plays no part.
    std::copy_n(key.begin(), std::min<size_t>(key.size(), sizeof k), k);
    std::copy_n(iv.begin(), std::min<size_t>(iv.size(), sizeof v), v);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, k, v) != 1)
        return std::nullopt;
    // OpenSSL pads by default, adding 1 to 8 bytes to reach a multiple of 8, so 16 spare bytes are
    // enough. A 20-byte text gives 16 bytes from the update and 8 from the final call, 24 in all.
    std::string out(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_EncryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char *>(plain.data()),
                          int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), o + n, &tail) != 1)
        return std::nullopt;
    out.resize(size_t(n + tail));
    return toBase64(out);
}

std::string ShopServer::payMeBody(const std::string &type, ShopOrder *order)
{
    ShopSettings s;
    ShopOrder made;
    {
        // The settings copy and the new order are taken under one lock, so concurrent calls get
        // different numbers; the enciphering below works on the copies without holding up other
        // threads. The first order, n = 1, becomes wx2016100001, nonce7919x and a fee of 991.
        std::lock_guard lock(mutex_);
        s = settings_;
        const uint32_t n = nextOrder_++;
        made.prepayId = "wx2016" + std::to_string(100000 + n);
        made.nonceStr = "nonce" + std::to_string(n * 7919u) + "x";
        made.totalFee = 990 + int(n);
        orders_.push_back(made);
    }
    if (order)
        *order = made;
    const std::string plain
        = json { { "prepay_id", made.prepayId }, { "nonce_str", made.nonceStr }, { "total_fee", made.totalFee } }
              .dump();
    const bool aes = type == "0";
    const std::string key = aes ? s.aesKey : s.desKey;
    const auto cipher = aes ? aesHex(plain, key) : desBase64(plain, key, s.desIV);
    // Three objects of one key each, in this order, rather than a single object. The key goes in
    // as configured, not cut or padded, and a failed encipherment leaves str empty while the order
    // stays recorded.
    const json message = json::array({ { { "type", type } }, { { "key", key } }, { { "str", cipher.value_or("") } } });
    return toBase64(message.dump());
}

bool ShopServer::tokenValid(const std::string &token) const
{
    const std::string key = settings().tokenKey;
    return !token.empty() && CloudApiServer::signedTokenUser(key, token).has_value();
}

std::string ShopServer::payPage(const std::string &title, const std::string &token, bool withFrame, bool chinese)
{
    // Both orders are made when the page is rendered, not when a button is pressed, so each view
    // of the list adds two to orders() and pressing a button again posts the same order.
    const std::string aes = payMeBody("0");
    const std::string des = payMeBody("1");
    std::string content = "<h1>" + title + "</h1>" + "<p>" + say(chinese, "Cloud storage, 7 days: 9.90")
        + "</p><button id=\"payAes\" onclick='" + postScript("window", aes) + "'>" + say(chinese, "Buy (order A)")
        + "</button>" + "<p>" + say(chinese, "Cloud storage, 30 days: 29.90") + "</p><button id=\"payDes\" onclick='"
        + postScript("window", des) + "'>" + say(chinese, "Buy (order B)") + "</button>"
        + "<p><a id=\"home\" href=\"/shop/home\">" + say(chinese, "Shop home")
        + "</a> <a id=\"login\" href=\"/shop/login?token=" + token + "\">" + say(chinese, "Account") + "</a></p>";
    if (withFrame) {
        // The frame's address is put together in the browser, which knows the port the page was
        // reached on; the different host is what makes the frame another origin.
        content += "<iframe id=\"other\"></iframe><script>document.getElementById(\"other\").src = "
                   "location.protocol + \"//"
            + settings().otherHost + ":\" + location.port + \"/other/frame\";</script>";
    }
    return page(title, content);
}

HttpReply ShopServer::answer(const HttpRequest &request)
{
    const size_t q = request.target.find('?');
    const auto query = decodeQuery(q == std::string::npos ? std::string() : request.target.substr(q + 1));
    // The client's cloud service screen enters at the shop's own addresses,
    // the token as "access_token" (with "ver"); its pages link on with "token".
    std::string path = percentDecode(request.path, false);
    // The client's addresses become the shop's own before any check, so the rules below need only
    // one name for each page.
    if (path == "/site/login")
        path = "/shop/login";
    else if (path == "/user/service-list")
        path = "/shop/service";
    auto tokenIt = query.find("token");
    if (tokenIt == query.end())
        tokenIt = query.find("access_token");
    const std::string token = tokenIt == query.end() ? std::string() : tokenIt->second;

    // The pages in the browser's language where it asks for Chinese.
    const bool cn = asksForChinese(request);
    const auto titled = [cn](const std::string &title, const std::string &rest) {
        return page(say(cn, title), "<h1>" + say(cn, title) + "</h1>" + rest);
    };
    // This comes before the path is looked at, so another method gets 405 even for an unknown page
    // and creates no order.
    if (request.method != "GET")
        return html(titled("Not allowed", ""), 405);
    if (path == "/other/pay")
        return html(titled("Another site", "<script>" + postScript("window", payMeBody("0")) + "</script>"));
    if (path == "/other/frame")
        return html(page(say(cn, "Frame"), "<p>" + say(cn, "Another site inside") + "</p><script>"
                                               + postScript("parent", payMeBody("0")) + "</script>"));
    if (path == "/shop/home")
        return html(titled("Cloud shop", "<p id=\"welcome\">" + say(cn, "Cloud storage for your cameras.") + "</p>"));
    // Unknown paths are settled before the token, so they give 404 with or without one, and the
    // orders of a list page are made only once the token has passed.
    const bool known = path == "/shop/login" || path == "/shop/service" || path == "/shop/frame";
    if (!known)
        return html(titled("Not found", ""), 404);
    // The token is the account's proof; anything else reads as "log in".
    if (!tokenValid(token))
        return html(titled("Please log in", "<p id=\"denied\">" + say(cn, "The login has expired.") + "</p>"));
    if (path == "/shop/login")
        return html(titled("Welcome", "<p><a id=\"services\" href=\"/shop/service?token=" + token + "\">"
                                          + say(cn, "Cloud storage plans") + "</a></p>"));
    return html(payPage(say(cn, "Cloud storage plans"), token, path == "/shop/frame", cn));
}

HttpServer::Handler ShopServer::handler()
{
    // The handler holds a bare pointer, so the server must outlive it.
    return [this](const HttpRequest &request) { return answer(request); };
}

void ShopServer::registerRole(RoleRegistry &roles)
{
    roles.addHttp("shop", [](const PeerContext &ctx) -> HttpServer::Handler {
        const json &o = ctx.spec.options;
        ShopSettings s;
        s.tokenKey = textOption(o, "tokenKey", s.tokenKey);
        s.aesKey = textOption(o, "aesKey", s.aesKey);
        s.desKey = textOption(o, "desKey", s.desKey);
        s.desIV = textOption(o, "desIV", s.desIV);
        s.otherHost = textOption(o, "otherHost", s.otherHost);
        // Each handler made for this role gets a server of its own, with separate settings and
        // orders numbered from 1.
        auto server = std::make_shared<ShopServer>();
        server->set(s);
        // The fleet keeps the handler; the handler keeps the server.
        return [server](const HttpRequest &request) { return server->answer(request); };
    });
}

} // namespace sim
