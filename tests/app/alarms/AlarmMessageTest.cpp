// The alarm message record: its initial values, and the records made from a
// message reply element and from an alarm push (payloads made by the
// simulated alarm server's own encoder).
#include <gtest/gtest.h>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include "app/alarms/AlarmMessage.h"
#include "sim/AlarmServer.h"

using nlohmann::json;

namespace {

// toBase64() without options uses the standard alphabet and keeps the = padding.
std::string base64(const std::string &text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

} // namespace

TEST(AlarmMessage, NewRecordHasTheInitialValues)
{
    const AlarmMessage m;
    EXPECT_EQ(m.nID, -1);
    EXPECT_EQ(m.nSaveID, -1);
    EXPECT_EQ(m.nAlarmType, -1);
    EXPECT_EQ(m.nAlarmLevel, -1);
    EXPECT_EQ(m.nDevID, 0);
    EXPECT_EQ(m.llAlarmTime, 0);
    // The three texts are optional values, so this fails when one of them is engaged at all, even
    // with empty text.
    EXPECT_FALSE(m.strAlarmContent || m.strAccureTime || m.strImageIP);
    EXPECT_TRUE(m.imageData.isNull());
    EXPECT_FALSE(m.hasPosition);
}

TEST(AlarmMessage, ReadsEveryFieldOfAReplyElement)
{
    const json element = {{"id", 77},          {"alarm_id", 5},
                          {"dev_id", 10001},   {"alarm_type", 300},
                          {"version_num", 20}, {"last_fresh_time", 1700000000123},
                          {"alarm_time", "2023-11-14 22:13:20"},
                          {"alarm_msg", "有人经过"},
                          {"alarm_image", sim::AlarmServer::kSamplePictureBase64},
                          {"has_position", true},
                          {"ip", "127.0.0.9"}};
    // The field names differ from the reply's keys: id 77 becomes nSaveID, version_num 20 becomes
    // nAlarmLevel, last_fresh_time becomes llAlarmTime and the text of alarm_time becomes
    // strAccureTime. The alarm_id of 5 appears in none of the checked fields.
    const auto m = AlarmMessage::fromReplyElement(element);
    ASSERT_TRUE(m);
    // A reply does not set nID, so it keeps the -1 of a new record although the element has both
    // id and alarm_id.
    EXPECT_EQ(m->nID, -1);
    EXPECT_EQ(m->nSaveID, 77);
    EXPECT_EQ(m->nDevID, 10001);
    EXPECT_EQ(m->nAlarmType, 300);
    EXPECT_EQ(m->nAlarmLevel, 20);
    EXPECT_EQ(m->llAlarmTime, 1700000000123);
    EXPECT_EQ(m->strAccureTime, "2023-11-14 22:13:20");
    EXPECT_EQ(m->strAlarmContent, "有人经过");
    EXPECT_EQ(m->imageData.size(), QSize(4, 4));
    EXPECT_TRUE(m->hasPosition);
    EXPECT_EQ(m->strImageIP, "127.0.0.9");

    // Absent and null values read as 0, false or no text; numbers may come as text.
    const auto sparse = AlarmMessage::fromReplyElement(
        {{"id", "12"}, {"dev_id", nullptr}, {"has_position", 0}, {"alarm_msg", nullptr}});
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->nSaveID, 12);
    EXPECT_EQ(sparse->nDevID, 0);
    // A missing number reads as 0, not as the -1 a new record starts with, so a record made from a
    // reply cannot be told from its type alone to have lacked one.
    EXPECT_EQ(sparse->nAlarmType, 0);
    EXPECT_EQ(sparse->llAlarmTime, 0);
    EXPECT_FALSE(sparse->hasPosition);
    EXPECT_FALSE(sparse->strAlarmContent || sparse->strImageIP);
    // An element that is not a JSON object gives no record at all, while an object with gaps still
    // does.
    EXPECT_FALSE(AlarmMessage::fromReplyElement(json::array({1, 2})));
}

TEST(AlarmMessage, PictureOnlyFromBase64OfAPicture)
{
    std::string wrapped = sim::AlarmServer::kSamplePictureBase64;
    // The later position goes first, so both offsets count in the unbroken text; the other way
    // round, the first insertion would shift the second. The sample needs at least 40 characters,
    // or insert() throws.
    wrapped.insert(40, "\r\n");
    wrapped.insert(20, "\n");
    const struct {
        const char *name;
        json image; // discarded: the key is left out
        bool picture;
    } rows[] = {
        {"absent", json::value_t::discarded, false},
        {"null", nullptr, false},
        {"empty", "", false},
        {"no Base64 at all", "!!!!", false},
        {"Base64 of bytes that are no picture", "QUJDREVGRw", false},
        {"a number", 42, false},
        {"a picture", sim::AlarmServer::kSamplePictureBase64, true},
        {"a picture with line breaks", wrapped, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        json element = {{"id", 1}, {"dev_id", 10001}};
        if (!row.image.is_discarded())
            element["alarm_image"] = row.image;
        const auto m = AlarmMessage::fromReplyElement(element);
        // A picture that cannot be read does not cost the record: the message is still made and
        // only its imageData stays null.
        ASSERT_TRUE(m);
        EXPECT_EQ(!m->imageData.isNull(), row.picture);
    }
}

TEST(AlarmMessage, OnlyAnAlarmPushMakesARecord)
{
    // "att" is sent as text here, and strAccureTime takes it over unchanged, while llAlarmTime
    // needs it converted to a number.
    const json body = {{"did", 1234}, {"aty", 200}, {"att", "1700000000123"}, {"ac", "Motion"}};
    const struct {
        const char *name;
        std::string cont;
        bool record;
    } rows[] = {
        {"type 1", sim::AlarmServer::pushPayload(1, body), true},
        {"type 1 as text", base64(json{{"T", "1"}, {"B", body}}.dump()), true},
        {"type 2", sim::AlarmServer::pushPayload(2, body), false},
        {"type 1 without a body", sim::AlarmServer::pushPayload(1, nullptr), false},
        {"not Base64 of JSON", "bm90IGpzb24", false},
        {"empty", "", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool background : {false, true}) {
            const auto m = AlarmMessage::fromPushPayload(row.cont, background);
            // Whether a payload makes a record depends on the payload alone; the delivery flag
            // must not change it.
            ASSERT_EQ(bool(m), row.record);
            if (!m)
                continue;
            EXPECT_EQ(m->nDevID, 1234);
            EXPECT_EQ(m->nAlarmType, 200);
            EXPECT_EQ(m->strAccureTime, "1700000000123");
            EXPECT_EQ(m->strAlarmContent, "Motion");
            // A push brings neither a save ID nor a level, so both keep the -1 of a new record.
            EXPECT_EQ(m->nSaveID, -1);
            EXPECT_EQ(m->nAlarmLevel, -1);
            // Only the background delivery takes the time from "att".
            EXPECT_EQ(m->llAlarmTime, background ? 1700000000123 : 0);
        }
    }
}

TEST(AlarmMessage, TypeTexts)
{
    EXPECT_STREQ(alarmTypeTextKey(100), "lblSmokeAlarm");
    EXPECT_STREQ(alarmTypeTextKey(200), "lblMotionAlarm");
    EXPECT_STREQ(alarmTypeTextKey(300), "lblPIRAlarm");
    // A type without a text gives a null pointer, not an empty string, so a caller has to check
    // before using the result as text.
    EXPECT_EQ(alarmTypeTextKey(400), nullptr);
    EXPECT_EQ(alarmTypeTextKey(-1), nullptr);
}
