// Device entry: defaults, relay domain, the two matching tests, copying a
// fresher entry, and the keyed archive.
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/JsonNesting.h"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// An absent value, which is not the same as txt(""), a present but empty text; many checks below
// depend on that difference.
const OptText none = std::nullopt;
// Needs a real C string: a null pointer cannot build a std::string, so absent values are written
// as none.
OptText txt(const char *s)
{
    return std::string(s);
}

// The settings are shared by the whole process, so the fixture fixes the relay suffix before a
// test body runs and resets it afterwards, even when an ASSERT ended the body early. Without the
// fixed suffix the expected domains could not be written as constants.
class WQDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SdkSettings s;
        s.relayDomainSuffix = "relay.test";
        SdkSettings::set(s);
    }
    void TearDown() override { SdkSettings::reset(); }
};

} // namespace

TEST_F(WQDeviceTest, NewEntryHasTheBuiltInDefaults)
{
    const WQDevice d;
    EXPECT_EQ(d.nID, -1);
    EXPECT_EQ(d.nPort, 5656);
    EXPECT_EQ(d.nMRPort, 8800);
    EXPECT_EQ(d.nAddType, 10);
    EXPECT_TRUE(d.isRecvAlarmMsg);
    EXPECT_FALSE(d.isMRMode);
    EXPECT_EQ(d.strName, txt(""));
    EXPECT_EQ(d.strServer, txt(""));
    EXPECT_EQ(d.strUsername, txt(""));
    EXPECT_EQ(d.strPassword, txt(""));
    EXPECT_EQ(d.strMRServer, txt(""));
    // The domain is absent rather than empty until setDevID builds it, unlike the texts above,
    // which start present and empty.
    EXPECT_EQ(d.strDomain, none);
    EXPECT_EQ(d.strMacAddress, none);
    EXPECT_EQ(d.nDevID, 0);
    EXPECT_EQ(d.DeviceSoftwareUpdateStatu.load(), 0);
    EXPECT_FALSE(d.imageFace);
}

TEST_F(WQDeviceTest, SetDevIdBuildsTheRelayDomain)
{
    // The domain is the id in signed decimal, a dot and the suffix from the settings. Zero and
    // negative ids get no special treatment.
    const struct {
        int32_t id;
        const char *domain;
    } rows[] = { { 12345678, "12345678.relay.test" }, { 0, "0.relay.test" }, { -5, "-5.relay.test" } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        WQDevice d;
        d.setDevID(row.id);
        EXPECT_EQ(d.NDevID(), row.id);
        EXPECT_EQ(d.strDomain, txt(row.domain));
    }
}

TEST_F(WQDeviceTest, IsMatchWithEntryTellsAbsentFromEmpty)
{
    const struct {
        int32_t idB;
        // Users and passwords are compared as optionals: two absent values are equal, but an
        // absent one differs from an empty one. The overload that takes credentials, tested next,
        // folds the two together, so { none, "pw" } against { "", "pw" } is false here and true
        // there.
        OptText userA, pwdA, userB, pwdB;
        bool expected;
    } rows[] = {
        { 7, txt("admin"), txt("pw"), txt("admin"), txt("pw"), true },
        { 8, txt("admin"), txt("pw"), txt("admin"), txt("pw"), false }, // other device
        { 7, txt("admin"), txt("pw"), txt("Admin"), txt("pw"), false }, // case matters
        { 7, txt("admin"), txt("pw"), txt("admin"), txt("PW"), false },
        { 7, none, txt("pw"), txt(""), txt("pw"), false }, // absent user vs empty user
        { 7, txt(""), txt("pw"), none, txt("pw"), false },
        { 7, txt("admin"), none, txt("admin"), txt(""), false },
        { 7, none, none, none, none, true }, // all four absent
        { 7, none, txt("pw"), none, txt("pw"), true }, // users absent, passwords equal
        { 7, none, txt("pw"), none, txt("px"), false },
        { 7, txt("admin"), none, txt("admin"), none, true }, // passwords absent, users equal
        { 7, txt("admin"), none, txt("root"), none, false },
        { 7, txt(""), txt(""), txt(""), txt(""), true },
    };
    int i = 0;
    for (const auto &row : rows) {
        // The trace shows the zero-based row, since the rows carry no names of their own.
        SCOPED_TRACE(i++);
        WQDevice a, b;
        a.setDevID(7);
        b.setDevID(row.idB);
        a.strUsername = row.userA;
        a.strPassword = row.pwdA;
        b.strUsername = row.userB;
        b.strPassword = row.pwdB;
        EXPECT_EQ(a.isMatch(&b), row.expected);
        EXPECT_EQ(b.isMatch(&a), row.expected); // the test is symmetric
    }
    WQDevice a;
    // A null entry is a plain mismatch, not an error.
    EXPECT_FALSE(a.isMatch(nullptr));
}

TEST_F(WQDeviceTest, IsMatchWithCredentialsTreatsAbsentAsEmpty)
{
    const struct {
        int32_t id;
        // The expected results follow from reading absent as empty on both sides and then
        // comparing exactly. An empty value is no wildcard: stored "admin" against a given "" is a
        // mismatch, even when both passwords are empty.
        OptText myUser, myPwd, user, pwd;
        bool expected;
    } rows[] = {
        { 7, txt("admin"), txt("pw"), txt("admin"), txt("pw"), true },
        { 8, txt("admin"), txt("pw"), txt("admin"), txt("pw"), false },
        { 7, none, txt("pw"), txt(""), txt("pw"), true }, // absent and empty alike
        { 7, txt(""), none, none, txt(""), true },
        { 7, none, none, none, none, true },
        { 7, txt("admin"), txt(""), txt(""), txt(""), false }, // exactly one user empty
        { 7, txt(""), txt("pw"), txt(""), txt(""), false }, // exactly one password empty
        { 7, txt(""), txt("pw"), txt(""), txt("pw"), true },
        { 7, txt(""), txt("pw"), txt(""), txt("px"), false },
        { 7, txt("admin"), txt(""), txt("admin"), none, true },
        { 7, txt("admin"), txt(""), txt("root"), none, false },
        { 7, txt("admin"), txt("pw"), txt("admin"), txt("px"), false },
    };
    int i = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(i++);
        WQDevice d;
        d.setDevID(7);
        d.strUsername = row.myUser;
        d.strPassword = row.myPwd;
        EXPECT_EQ(d.isMatch(row.id, row.user, row.pwd), row.expected);
    }
}

TEST_F(WQDeviceTest, CopyDeviceInfoTakesTheFresherEntryButRecomputesTheDomain)
{
    WQDevice source;
    source.setDevID(26500000);
    // Must come after setDevID, which would overwrite it. The planted text shows whether the copy
    // takes this field or builds the domain anew from the id.
    source.strDomain = txt("stale.example");
    source.nOnlineStat = 102;
    source.llOnlineTime = 123456;
    source.isAlarmOn = 1;
    // Differs from a new entry's true, as the ports 6000 and 8801 and the add type 11 differ from
    // 5656, 8800 and 10; a field left out of the copy would therefore show up as its default.
    source.isRecvAlarmMsg = false;
    source.strMRServer = txt("198.51.100.7");
    source.nMRPort = 8801;
    source.nAlarmMsgCount = 4;
    source.lLastFreshTime = 11;
    source.lLastGetTime = 12;
    source.isSelect = true;
    source.isInList = true;
    source.strMacAddress = txt("00:11:22:33:44:55");
    source.nID = 9;
    source.nConfigID = 3;
    source.nAddType = 11;
    source.strName = txt("Porch");
    source.strServer = txt("127.0.0.5");
    source.nPort = 6000;
    source.strUsername = txt("admin");
    source.strPassword = txt("secret");
    source.isMRMode = true;
    source.imageFace = std::make_shared<const QImage>(4, 4, QImage::Format_RGB32);
    source.ServerStatu = 5;
    source.nDeviceType = 6;
    source.DeviceSoftwareUpdateStatu = 7;

    WQDevice target;
    // These three start with values other than the source's 5, 6 and 7, so the checks at the end
    // can tell a kept value from a copied one.
    target.ServerStatu = 1;
    target.nDeviceType = 2;
    target.DeviceSoftwareUpdateStatu = 3;
    target.copyDeviceInfo(source);

    EXPECT_EQ(target.NDevID(), 26500000);
    EXPECT_EQ(target.strDomain, txt("26500000.relay.test"));
    EXPECT_EQ(target.nOnlineStat, 102);
    EXPECT_EQ(target.llOnlineTime, 123456);
    EXPECT_EQ(target.isAlarmOn, 1);
    EXPECT_FALSE(target.isRecvAlarmMsg);
    EXPECT_EQ(target.strMRServer, txt("198.51.100.7"));
    EXPECT_EQ(target.nMRPort, 8801);
    EXPECT_EQ(target.nAlarmMsgCount, 4);
    EXPECT_EQ(target.lLastFreshTime, 11);
    EXPECT_EQ(target.lLastGetTime, 12);
    EXPECT_TRUE(target.isSelect);
    EXPECT_TRUE(target.isInList);
    EXPECT_EQ(target.strMacAddress, txt("00:11:22:33:44:55"));
    EXPECT_EQ(target.nID, 9);
    EXPECT_EQ(target.nConfigID, 3);
    EXPECT_EQ(target.nAddType, 11);
    EXPECT_EQ(target.strName, txt("Porch"));
    EXPECT_EQ(target.strServer, txt("127.0.0.5"));
    EXPECT_EQ(target.nPort, 6000);
    EXPECT_EQ(target.strUsername, txt("admin"));
    EXPECT_EQ(target.strPassword, txt("secret"));
    EXPECT_TRUE(target.isMRMode);
    EXPECT_EQ(target.imageFace, source.imageFace); // shared, not copied
    // Not taken over:
    EXPECT_EQ(target.ServerStatu, 1);
    EXPECT_EQ(target.nDeviceType, 2);
    EXPECT_EQ(target.DeviceSoftwareUpdateStatu.load(), 3);
}

TEST_F(WQDeviceTest, ArchiveRoundTripKeepsTheSixArchivedFieldsOnly)
{
    WQDevice d;
    d.setDevID(12345678);
    d.strName = txt("Garage");
    d.strServer = txt("127.0.0.9");
    d.nPort = 7000;
    d.strUsername = txt("admin");
    // The quotes force JSON escaping, and the last three bytes are one UTF-8 character beyond
    // ASCII; both must come back unchanged.
    d.strPassword = txt("p@ss \"quoted\" \xe5\xaf\x86");
    d.isMRMode = true;
    d.nAddType = 13;
    d.strMRServer = txt("198.51.100.1");

    const auto back = WQDevice::decode(d.encode());
    // Stops the test here if decoding failed, because the lines below dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strServer, d.strServer);
    EXPECT_EQ(back->nPort, 7000);
    EXPECT_EQ(back->strUsername, d.strUsername);
    EXPECT_EQ(back->strPassword, d.strPassword);
    EXPECT_TRUE(back->isMRMode);
    EXPECT_EQ(back->nAddType, 13);
    // Nothing else travels: decoding starts from zero, false and absent.
    EXPECT_EQ(back->strName, none);
    EXPECT_EQ(back->NDevID(), 0);
    // Decoding does not run the domain through the id either: it stays absent, not "0.relay.test".
    EXPECT_EQ(back->strDomain, none);
    EXPECT_EQ(back->strMRServer, none);
    EXPECT_EQ(back->nMRPort, 0);
    // The exception to the zeros: the id is -1, as in a new entry. The MR port and the alarm flag,
    // by contrast, do not get the new-entry values 8800 and true.
    EXPECT_EQ(back->nID, -1);
    EXPECT_FALSE(back->isRecvAlarmMsg);

    // Absent credentials stay absent, not empty.
    WQDevice anonymous;
    // A new entry has empty credentials, so they must be reset to become absent. If the archive
    // turned absent into empty, the decoded entry would no longer match its original in the entry
    // comparison. The untouched server shows the other direction: empty stays empty.
    anonymous.strUsername.reset();
    anonymous.strPassword.reset();
    const auto anon = WQDevice::decode(anonymous.encode());
    ASSERT_TRUE(anon);
    EXPECT_EQ(anon->strUsername, none);
    EXPECT_EQ(anon->strPassword, none);
    EXPECT_EQ(anon->strServer, txt(""));
}

TEST_F(WQDeviceTest, DecodingToleratesMissingWrongAndUnknownKeys)
{
    const auto onlyServer = WQDevice::decode(R"({"server":"127.0.0.3"})");
    ASSERT_TRUE(onlyServer);
    EXPECT_EQ(onlyServer->strServer, txt("127.0.0.3"));
    // A missing port reads as 0, not as the 5656 of a new entry, so callers cannot count on the
    // built-in defaults after decoding.
    EXPECT_EQ(onlyServer->nPort, 0);
    EXPECT_EQ(onlyServer->nMRPort, 0);
    EXPECT_EQ(onlyServer->nAddType, 0);
    EXPECT_EQ(onlyServer->NDevID(), 0);
    EXPECT_FALSE(onlyServer->isRecvAlarmMsg);
    EXPECT_EQ(onlyServer->strUsername, none);

    // A value of the wrong type costs just its own field: decoding still succeeds, the password
    // next to the bad user name is read, and the unknown key is skipped.
    const auto odd = WQDevice::decode(
        R"({"port":"5656","addtype":4294967296,"mode":1,"username":7,"password":"x","future":{"a":1}})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->nPort, 0); // text where a number belongs
    EXPECT_EQ(odd->nAddType, 0); // beyond 32 bits
    EXPECT_FALSE(odd->isMRMode); // number where a boolean belongs
    // The number is not turned into the text "7"; the user name stays absent.
    EXPECT_EQ(odd->strUsername, none);
    EXPECT_EQ(odd->strPassword, txt("x"));

    for (const char *bad : { "", "not json", "[1,2]", "\"server\"", "{\"server\":" }) {
        SCOPED_TRACE(bad);
        // The text must be one complete JSON object. Valid JSON of another kind, such as an array
        // or a string, is refused like broken text, by an empty result and not by an exception.
        EXPECT_FALSE(WQDevice::decode(bad));
    }
    // A stored archive nested past the JSON bound is none, however deep; at
    // the bound it is read.
    for (const size_t levels : { wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(100000) }) {
        SCOPED_TRACE(levels);
        // The outer object is itself one level, hence levels - 1 brackets: for 3 levels the value
        // is [[]]. The key "future" is unknown to the decoder, so the bound applies even to parts
        // it would skip. At 100000 levels, code that recursed once per level could run out of
        // stack.
        const std::string archive = R"({"server":"127.0.0.3","future":)" + std::string(levels - 1, '[')
            + std::string(levels - 1, ']') + "}";
        const auto decoded = WQDevice::decode(archive);
        ASSERT_EQ(decoded.has_value(), levels <= wire::kMaxJsonNesting);
        if (decoded)
            EXPECT_EQ(decoded->strServer, txt("127.0.0.3"));
    }
}
