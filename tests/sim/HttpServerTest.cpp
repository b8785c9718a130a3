// The shared simulated HTTP peer (listeners, request log, faults) and the
// simulated alarm server's own rules, spoken to with cpp-httplib's client.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>

#include "platform/JsonNesting.h"
#include "sim/AlarmServer.h"
#include "sim/HttpServer.h"
#include "sim/ShopServer.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
using nlohmann::json;
using sim::HttpFault;

// Each row is one rule of the query decoder. The text is split at & and = before escapes are
// decoded, so "a%26b%2Bc" stays one value and becomes "a&b+c", while the bare & in "param=a&b=c"
// ends the value at "a". A broken escape such as "%zz" or a lone "%" is kept as written, a
// repeated name gives its last value, and a name without = gives an empty one.
TEST(HttpServer, DecodesQueriesAsServletsDo)
{
    const struct {
        const char *query;
        const char *key;
        const char *value;
    } rows[] = {
        {"param=a%26b%2Bc", "param", "a&b+c"},
        {"param=a+b", "param", "a b"},
        {"x=1&param=%E4%B8%AD", "param", "中"},
        {"param=a&b=c", "param", "a"},
        {"param=100%", "param", "100%"},
        {"param=%zz%4", "param", "%zz%4"},
        {"param=1&param=2", "param", "2"},
        {"param", "param", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.query);
        const auto q = sim::decodeQuery(row.query);
        // The assertion stops the test on a missing key, because at() would throw on it.
        ASSERT_TRUE(q.count(row.key));
        EXPECT_EQ(q.at(row.key), row.value);
    }
    // With the flag false a + stays a plus while %20 still becomes a space. That is the rule for
    // text outside a query string.
    EXPECT_EQ(sim::percentDecode("a+b%20c", false), "a+b c");
}

TEST(HttpServer, ListensOnSeveralAddressesAndMisbehavesOnRequest)
{
    // The handler echoes the path it was given, so a body shows how the server cut up the target.
    // The DeepJson check below also relies on this body being a JSON object.
    sim::HttpServer server([](const sim::HttpRequest &r) { return sim::HttpReply::json("{\"path\":\"" + r.path + "\"}"); },
                           "test-http");
    std::string why;
    ASSERT_TRUE(server.start({"127.0.0.1", "127.0.0.2"}, 0, &why)) << why;
    ASSERT_NE(server.port(), 0);
    httplib::Client first("127.0.0.1", server.port());
    httplib::Client second("127.0.0.2", server.port());
    // Targets go out exactly as written here.
    first.set_url_encode(false);
    second.set_url_encode(false);

    // The path reaches the handler without its query and still escaped: %2F must not turn into a
    // slash that would split the segment.
    const auto res = second.Get("/a%2Fb?x=%26+y");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"path":"/a%2Fb"})");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/a%2Fb?x=%26+y"); // raw, as sent
    EXPECT_EQ(server.requests()[0].listener, 1u);

    // In the drop row the status, type and body columns are never compared, since there is no
    // response to look at.
    const struct {
        const char *name;
        HttpFault fault;
        bool transportError;
        int status;
        const char *contentType;
        bool emptyBody;
    } rows[] = {
        {"drop", HttpFault::Drop, true, 0, "", true},
        {"HTML error page", HttpFault::ServerErrorHtml, false, 500, "text/html", false},
        {"empty body", HttpFault::EmptyBody, false, 200, "application/json", true},
        {"not JSON", HttpFault::NotJson, false, 200, "text/plain", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Index 0 is the address that `first` talks to. The new fault takes the place of the
        // previous row's.
        server.setFault(0, row.fault);
        const auto r = first.Get("/x");
        EXPECT_EQ(!r, row.transportError);
        if (r) {
            EXPECT_EQ(r->status, row.status);
            EXPECT_EQ(r->get_header_value("Content-Type"), row.contentType);
            EXPECT_EQ(r->body.empty(), row.emptyBody);
            // An empty text is no valid JSON either, so this holds for the empty body as well as
            // for the HTML and plain text rows.
            EXPECT_FALSE(json::accept(r->body));
        }
        // The other listener is not affected.
        const auto ok = second.Get("/y");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
    }

    // Nested as deep as told, the handler's answer still in it.
    for (const size_t levels : {size_t(2), wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(100000)}) {
        SCOPED_TRACE(levels);
        // The depths are a small one, the two on either side of the limit's edge, and one far
        // beyond it. Two is the least that adds anything, as the handler's object is already one
        // level.
        server.setFault(0, HttpFault::DeepJson, levels);
        const auto r = first.Get("/x");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
        EXPECT_TRUE(wire::jsonNestingWithin(r->body, levels));
        // Together with the line above this pins the depth exactly: the body fits in `levels` but
        // not in one level less.
        EXPECT_FALSE(wire::jsonNestingWithin(r->body, levels - 1));
        // rfind with position 0 tests for a prefix. The trailing comma shows that the handler's
        // member was kept and the nesting added after it. Only 40 characters are printed on
        // failure, because the body can hold 100000 levels.
        EXPECT_EQ(r->body.rfind(R"({"path":"/x",)", 0), 0u) << r->body.substr(0, 40);
    }
    server.setFault(0, HttpFault::None);

    // A stalled request waits until the fault is lifted, then is answered.
    server.setFault(0, HttpFault::Stall);
    // Get() blocks until the answer comes, so it runs on its own thread. The main thread must
    // leave `first` alone until it has taken the future's result.
    auto stalled = std::async(std::launch::async, [&] { return first.Get("/stalled"); });
    // A request is logged before it is answered. Waiting for the entry ensures that the request
    // arrived while the stall was set, not after it was lifted. Earlier requests are in the log,
    // so back() has an element to return.
    ASSERT_TRUE(wqtest::waitUntil([&] { return server.requests().back().path == "/stalled"; }));
    // A zero wait only looks at the future: timeout means that Get() has not returned.
    EXPECT_EQ(stalled.wait_for(0s), std::future_status::timeout);
    server.setFault(0, HttpFault::None);
    const auto late = stalled.get();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);

    // stop() ends a stalled request instead of waiting for it.
    server.setFault(0, HttpFault::Stall);
    auto cut = std::async(std::launch::async, [&] { return first.Get("/cut"); });
    // Without this wait stop() could run before the request arrived, and the test would show only
    // a refused connection.
    ASSERT_TRUE(wqtest::waitUntil([&] { return server.requests().back().path == "/cut"; }));
    server.stop();
    EXPECT_FALSE(cut.get());
}

TEST(HttpServer, RefusesAddressesOutsideLoopback)
{
    sim::HttpServer server;
    std::string why;
    // The first address alone would be accepted. One address outside loopback is enough to refuse
    // the whole list.
    EXPECT_FALSE(server.start({"127.0.0.1", "0.0.0.0"}, 0, &why));
    EXPECT_NE(why.find("127.0.0.0/8"), std::string::npos) << why;
}

// A server that names things for people answers in the language the
// request's Accept-Language puts first: the shop's pages in Chinese for a
// Chinese browser, in English for any other or none.
TEST(HttpServer, TheShopAnswersInTheLanguageTheRequestPutsFirst)
{
    // Declared before the server so that it is destroyed after it, and outlives any use its
    // handler makes of it.
    sim::ShopServer shop;
    sim::HttpServer http(shop.handler(), "shop");
    std::string why;
    ASSERT_TRUE(http.start({ "127.0.0.1" }, 0, &why)) << why;
    httplib::Client client("127.0.0.1", http.port());
    // Order decides: Chinese listed second still gives the English page. The "zhx" row shows that
    // a tag must be zh itself, not merely begin with those letters.
    const std::pair<const char *, bool> cases[] = { { "zh-Hans-CN, en-US;q=0.9", true }, { "zh", true },
        { "zh-CN,zh;q=0.9", true }, { "en-US, zh-Hans-CN;q=0.9", false }, { "", false }, { "zhx", false } };
    for (const auto &[languages, chinese] : cases) {
        SCOPED_TRACE(languages);
        httplib::Headers headers;
        // The empty row sends no header at all, rather than a header with an empty value.
        if (*languages)
            headers.emplace("Accept-Language", languages);
        const auto res = client.Get("/shop/home", headers);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        // The two checks are opposites, so a page holding both titles, or neither, fails.
        EXPECT_EQ(res->body.find("云商城") != std::string::npos, chinese) << res->body;
        EXPECT_EQ(res->body.find("Cloud shop") != std::string::npos, !chinese) << res->body;
    }
    http.stop();
}

TEST(AlarmServer, ReadsParametersAndChecksAccounts)
{
    auto alarm = std::make_shared<sim::AlarmServer>();
    // The password holds a space and a plus, the two characters that query decoding can confuse.
    alarm->addAccount({7001, "admin", "p w+"});
    for (const int64_t t : {10, 20, 30}) {
        sim::AlarmRecord r;
        r.devId = 7001;
        r.lastFreshTime = t;
        alarm->addMessage(r);
    }
    sim::HttpServer server(alarm->handler(), "alarm");
    std::string why;
    ASSERT_TRUE(server.start({"127.0.0.1", "127.0.0.2"}, 0, &why)) << why;
    httplib::Client client("127.0.0.1", server.port());
    httplib::Client other("127.0.0.2", server.port());
    // The targets below are already escaped where they need it. Encoding them again would change
    // what the rows test.
    client.set_url_encode(false);
    other.set_url_encode(false);

    // Base64 text can contain + and =, so it is percent-encoded afterwards; a bare + would arrive
    // as a space. Unpadded text has its trailing = signs cut off first.
    const auto b64 = [](const std::string &text, bool padded) {
        std::string s = QByteArray::fromStdString(text).toBase64().toStdString();
        if (!padded)
            s.erase(s.find_last_not_of('=') + 1);
        return httplib::detail::encode_query_param(s);
    };
    // A fragment without braces: the rows put it after their own members, which end in a comma,
    // and close the object themselves.
    const std::string account = R"("username":"admin","password":"p w+")";
    // Lists come newest first. With records at 10, 20 and 30, a max_count of 2 leaves out 10, and
    // a last_fresh_time of 10 returns only later ones. A refused or unreadable request is still
    // HTTP 200 with result 0; an unknown operation is a 404.
    const struct {
        const char *name;
        std::string target;
        int status;
        int result;
        std::vector<int64_t> times; // of the listed messages
    } rows[] = {
        {"Base64 without padding", "/GetAlarmMsg/AlarmGetMessageList?param=" +
             b64(R"({"dev_id":7001,"max_count":2,"last_fresh_time":0,)" + account + "}", false), 200, 1, {30, 20}},
        {"Base64 with padding", "/GetAlarmMsg/AlarmGetMessageList?param=" +
             b64(R"({"dev_id":7001,"max_count":10,"last_fresh_time":10,)" + account + "}", true), 200, 1, {30, 20}},
        {"window includes from, excludes to", "/GetAlarmMsg/AlarmGetMessageListWithCondition?param=" +
             b64(R"({"dev_id":7001,"max_count":10,"from_time":10,"to_time":30,)" + account + "}", false), 200, 1,
         {20, 10}},
        {"JSON text, + read as a space", "/GetAlarmMsg/AlarmSelectServletPicture?param=" +
             httplib::detail::encode_query_param(R"({"dev_id":7001,"max_count":1,"last_fresh_time":0,)" + account + "}"),
         200, 1, {30}},
        {"an unescaped + becomes a space: wrong password",
         R"(/GetAlarmMsg/AlarmSelectServletPicture?param={"dev_id":7001,"max_count":1,"last_fresh_time":0,"username":"admin","password":"p%20w+"})",
         200, 0, {}},
        {"wrong account", "/GetAlarmMsg/AlarmGetMessageList?param=" +
             b64(R"({"dev_id":7001,"max_count":2,"last_fresh_time":0,"username":"admin","password":"x"})", false),
         200, 0, {}},
        {"Base64 that is no JSON", "/GetAlarmMsg/AlarmGetMessageList?param=" + b64("not json", false), 200, 0, {}},
        {"no parameter", "/GetAlarmMsg/AlarmGetMessageList", 200, 0, {}},
        {"unknown operation", "/GetAlarmMsg/Nothing?param=1", 404, 0, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto res = client.Get(row.target.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, row.status);
        // The body of an error status is not expected to be JSON, so it is not parsed.
        if (row.status != 200)
            continue;
        const json reply = json::parse(res->body);
        EXPECT_EQ(reply["result"], row.result);
        std::vector<int64_t> times;
        // A reply without a list leaves `times` empty, which is what the refused rows expect.
        if (reply.contains("value"))
            for (const json &m : reply["value"])
                times.push_back(m["last_fresh_time"].get<int64_t>());
        EXPECT_EQ(times, row.times);
    }

    // A listener told to answer result 0 does so; the others answer.
    alarm->setResultZero(1, true);
    // This request got result 1 in the loop above, so a 0 from the other address can only come
    // from the setting.
    const std::string target = rows[0].target;
    EXPECT_EQ(json::parse(other.Get(target.c_str())->body)["result"], 0);
    EXPECT_EQ(json::parse(client.Get(target.c_str())->body)["result"], 1);
    // The last request logged is the one sent through `client`. Its password came through Base64
    // and query decoding with both space and plus intact.
    EXPECT_EQ(alarm->requests().back().param["password"], "p w+");
}

TEST(HttpServer, DeepJsonKeepsAListOrObjectAnswerAndReplacesAnyOther)
{
    // The outer brackets count as one of the three levels, so an object or list gains two more. A
    // comma is added only when something stands before it: "[1] " becomes "[1,[[]]] " but "[]"
    // becomes "[[[]]]". Spaces are kept, and a body that is neither, even an empty one, is
    // replaced by three bare levels.
    const struct {
        const char *body;
        const char *deepened;
    } rows[] = {
        {R"({"a":1})", R"({"a":1,"nest":[[]]})"},
        {"{ }", R"({ "nest":[[]]})"},
        {"[1] ", "[1,[[]]] "},
        {"[]", "[[[]]]"},
        {"text", "[[[]]]"},
        {"", "[[[]]]"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(sim::deepenJson(row.body, 3), row.deepened);
    }
    // The object is one level deep already, so asking for 0 or 1 changes nothing.
    EXPECT_EQ(sim::deepenJson(R"({"a":1})", 0), R"({"a":1})");
    EXPECT_EQ(sim::deepenJson(R"({"a":1})", 1), R"({"a":1})");
}
