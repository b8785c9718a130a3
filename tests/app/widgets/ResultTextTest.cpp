// The one table from a device operation's result to the words of its
// failure, which the configuration panels, the device list's update and the
// live and playback logins share.
#include "app/widgets/Localization.h"
#include "app/widgets/ResultText.h"

#include <gtest/gtest.h>

#include <string>

TEST(ResultText, EveryCodeAndReasonHasItsWords)
{
    Localization::load(QStringLiteral("en"));
    struct Case {
        int32_t code, reason;
        const char *key;
    } cases[] = {
        // The device's reasons, passed as the result or kept beside a code.
        { 1011, 0, "noticeNOUser" },
        { 1012, 0, "noticePWDErr" },
        { 1013, 0, "noticeNOPRI" },
        { 1014, 0, "noticeTimeFMTErr" },
        { 1015, 0, "noticeAPPWDFMTErr" },
        { 1016, 0, "noticeStationPWDFMTErr" },
        { 1017, 0, "noticePWDFMTErr" },
        { 1018, 0, "noticeDeviceError" },
        { 1019, 0, "noticeDeviceNOUpdate" },
        { 1020, 0, "noticeAPCanNotUpdate" },
        { -259, 1012, "noticePWDErr" },
        { -259, 1013, "noticeNOPRI" },
        { -259, 1015, "noticeAPPWDFMTErr" },
        { -259, 1016, "noticeStationPWDFMTErr" },
        { -259, 1017, "noticePWDFMTErr" },
        { -260, 1011, "noticeNOUser" },
        { -263, 1018, "noticeDeviceError" },
        { -275, 1014, "noticeTimeFMTErr" },
        // Codes alone: the older and record logins' refusals too.
        { -260, 0, "noticeNOUser" },
        { -261, 0, "noticePWDErr" },
        { -263, 0, "noticeDeviceError" },
        { -275, 0, "noticeTimeFMTErr" },
        { -276, 0, "noticeMsgVersionNoSuport" },
        { -259, 0, "noticeDeviceRefused" },
        { -259, 1099, "noticeDeviceRefused" }, // a reason without words of its own
        // No connection, and what has no words, is "connection failed".
        { -257, 0, "noticeCNNFail" },
        { -257, 1012, "noticeCNNFail" },
        { -262, 0, "noticeCNNFail" },
        { -274, 0, "noticeCNNFail" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.reason));
        EXPECT_STREQ(resulttext::reasonKey(c.code, c.reason), c.key);
        EXPECT_TRUE(Localization::has(QString::fromLatin1(c.key)));
    }
    EXPECT_STREQ(resulttext::noRecordKey(), "noticeCNNFail");
}
