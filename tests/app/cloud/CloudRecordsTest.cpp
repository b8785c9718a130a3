// The cloud's account, service and device records read from the JSON the
// cloud sends: missing keys, nulls and numbers written as text.
#include "app/cloud/CLDService.h"
#include "app/cloud/CLDUser.h"
#include "app/cloud/WQDeviceCloud.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Each field is converted to its own type whatever the JSON holds: null becomes 0, the text "1"
// becomes a number and the number 8000 becomes text. A key that is missing, like the email, leaves
// the default.
TEST(CLDUser, ReadsTheLoginReplyWhateverShapeItsValuesHave)
{
    const CLDUser user = CLDUser::userWithInfoDict(json::parse(R"({
        "user_id": null, "is_open_service": "1", "update_timestamp": 1700000000123,
        "username": "13800000000", "password": "pw", "ecs_port": 8000, "ecs_port2": "8001",
        "ecs_ip": "127.0.0.5", "access_token": "tok-123", "unknown": [1]
    })"));
    EXPECT_EQ(user.userID, 0);
    EXPECT_EQ(user.isOpenService, 1);
    // Too large for 32 bits, so this also checks that the value is not cut on its way in.
    EXPECT_EQ(user.updateTimestamp, 1700000000123);
    EXPECT_EQ(user.ecsPort, "8000");
    EXPECT_EQ(user.ecsPort2, "8001");
    EXPECT_EQ(user.email, "");
    EXPECT_EQ(user.accessToken, "tok-123");

    const json back = user.parameterDictionary();
    // The dictionary has its own fixed keys and does not echo the reply: twelve come out where ten
    // went in.
    EXPECT_EQ(back.size(), 12u);
    EXPECT_EQ(back["user_id"], 0);
    EXPECT_EQ(back["ecs_ip"], "127.0.0.5");
    const std::string shown = user.description();
    // The description may end up in logs, so the token and password must be absent from it while
    // the username stays readable. The password is searched for with its quotes, so the same two
    // letters inside other text would not count.
    EXPECT_EQ(shown.find("tok-123"), std::string::npos);
    EXPECT_EQ(shown.find("\"pw\""), std::string::npos);
    EXPECT_NE(shown.find("13800000000"), std::string::npos);
    // A null document gives a default user instead of throwing.
    EXPECT_EQ(CLDUser::userWithInfoDict(json()).username, "");
}

// 10 is the code for a value that was not given, both when reading and when writing.
TEST(CLDService, CodesDefaultToNotGivenAndAcceptText)
{
    struct Case {
        const char *dict;
        uint32_t bindStatus;
        uint32_t resolution;
    };
    // A missing key and a null both give 10, but text that is no number gives 0. Writing turns
    // that 0 into 10, so a bind status of "x" is read as 0 and sent back as 10.
    const Case cases[] = {
        { R"({})", 10, 10 },
        { R"({"bind_status": "20", "record_resolution": null})", 20, 10 },
        { R"({"bind_status": 30, "record_resolution": "2"})", 30, 2 },
        { R"({"bind_status": "x"})", 0, 10 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const CLDService service = CLDService::serviceWithInfoDict(json::parse(c.dict));
        EXPECT_EQ(service.bindStatus, c.bindStatus);
        EXPECT_EQ(service.recordResolution, c.resolution);
        // 0 goes back to the server as "not given".
        EXPECT_EQ(service.parameterDictionary()["bind_status"], c.bindStatus ? c.bindStatus : 10u);
    }
    // The device ID comes as text and the service ID as a number; both end up as integers.
    const CLDService service = CLDService::serviceWithInfoDict(
        json::parse(R"({"service_id": 77, "end_time": "2027-01-01 00:00:00", "device_id": "1234567"})"));
    EXPECT_EQ(service.serviceID, 77);
    EXPECT_EQ(service.deviceID, 1234567);
    EXPECT_EQ(service.endTime, "2027-01-01 00:00:00");
}

// A password arrives in base64 and must decode to valid UTF-8; otherwise it is left empty and the
// rest of the device is still read. A port that is missing or null falls back to 8800, and alarms
// are on unless the cloud turns them off.
TEST(WQDeviceCloud, DeviceDictionaryDefaultsAndConversions)
{
    struct Case {
        const char *dict;
        std::string password;
        int32_t port;
        bool recvAlarm;
    };
    const Case cases[] = {
        { R"({"device_id": 1234567})", "", 8800, true },
        { R"({"device_id": 1, "device_password": "c2VjcmV0IQ==", "port": null, "is_receive_alarm_message": 0})",
            "secret!", 8800, false },
        { R"({"device_id": "2", "device_password": "not base64!", "port": "5656", "is_receive_alarm_message": "1"})",
            "", 5656, true },
        { R"({"device_id": 3, "device_password": "/w==", "port": 6000})", "", 6000, true }, // not UTF-8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const std::shared_ptr<WQDevice> device = WQDeviceCloud::deviceWithInfoDict(json::parse(c.dict));
        EXPECT_EQ(device->strPassword, c.password);
        EXPECT_EQ(device->nPort, c.port);
        EXPECT_EQ(device->isRecvAlarmMsg, c.recvAlarm);
        // None of the dictionaries has a key for these, so they hold in all four cases.
        EXPECT_EQ(device->strServer, "192.168.1.1");
        EXPECT_EQ(device->nAddType, 10);
        EXPECT_EQ(device->nMRPort, 8800);
        EXPECT_EQ(device->strDomain, WQDevice::relayDomain(device->NDevID()));
    }
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // domain begins with the ID and a dot.
    EXPECT_EQ(WQDeviceCloud::deviceWithInfoDict(json::parse(R"({"device_id": 1234567})"))->strDomain->rfind("1234567.", 0),
        0u);
    // A domain sent by the cloud wins over the one built from the ID.
    EXPECT_EQ(WQDeviceCloud::deviceWithInfoDict(json::parse(R"({"device_id": 5, "domain": "own.example"})"))->strDomain,
        "own.example");
}

TEST(WQDeviceCloud, FacePictureSurvivesLineBreaks)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    std::string text = jpeg.toBase64().toStdString();
    // Breaks the text into lines of 64 characters. The step is 66 because each inserted break adds
    // two: the first goes in at 64, the next line starts at 66 and ends at 130.
    for (size_t at = 64; at < text.size(); at += 66)
        text.insert(at, "\r\n");
    const auto device = WQDeviceCloud::deviceWithInfoDict(json { { "device_id", 9 }, { "face", text } });
    ASSERT_TRUE(device->imageFace);
    // JPEG loses detail, so the size is compared and not the pixels.
    EXPECT_EQ(device->imageFace->size(), QSize(20, 10));
    // Valid base64 that holds no picture leaves the face unset.
    EXPECT_FALSE(WQDeviceCloud::deviceWithInfoDict(json { { "device_id", 9 }, { "face", "AAAA" } })->imageFace);
}

TEST(WQDeviceCloud, ServiceIDTravelsWithCopiesButNotWithTheArchive)
{
    // The service ID is given as negative text, so the conversion must keep the sign.
    const auto device = WQDeviceCloud::deviceWithInfoDict(json::parse(R"({"device_id": 4, "service_id": "-12"})"));
    EXPECT_EQ(WQDeviceCloud::serviceID(*device), -12);
    // The device list draws its rows from copies of its entries.
    const WQDevice copy = *device;
    EXPECT_EQ(WQDeviceCloud::serviceID(copy), -12);
    EXPECT_EQ(WQDeviceCloud::parameterDictionary(copy)["service_id"], -12);
    // Encoding leaves the service ID out, so a decoded device has none, which is different from
    // having 0.
    const std::optional<WQDevice> unarchived = WQDevice::decode(device->encode());
    ASSERT_TRUE(unarchived);
    EXPECT_FALSE(WQDeviceCloud::serviceID(*unarchived));
    // A fresher entry's data leaves the service where it was.
    auto other = std::make_shared<WQDevice>();
    WQDeviceCloud::setServiceID(other, 9);
    // The source carries -12, yet the target must keep its 9.
    other->copyDeviceInfo(*device);
    EXPECT_EQ(WQDeviceCloud::serviceID(*other), 9);
    // Setting nullopt removes the ID.
    WQDeviceCloud::setServiceID(device, std::nullopt);
    EXPECT_FALSE(WQDeviceCloud::serviceID(*device));
}

// The two directions differ: a password is read as base64 but written as it is, so this dictionary
// cannot simply be fed back to the reader.
TEST(WQDeviceCloud, ParameterDictionaryCarriesThePasswordInClear)
{
    auto device = std::make_shared<WQDevice>();
    device->setDevID(88);
    device->strUsername = std::string("admin");
    device->strPassword = std::string("p@ss");
    device->isMRMode = true;
    const json dict = WQDeviceCloud::parameterDictionary(*device);
    EXPECT_EQ(dict.size(), 14u);
    EXPECT_EQ(dict["device_password"], "p@ss");
    EXPECT_EQ(dict["is_mr_mode"], true);
    // Not set above: this is the default of a new device.
    EXPECT_EQ(dict["is_receive_alarm_message"], true);
    EXPECT_EQ(dict["device_id"], 88);
}

} // namespace
