// Login handle and online result: initial values and the privilege word.
#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/OnlineResult.h"

#include <gtest/gtest.h>

TEST(LoginHandle, NewHandleGrantsNothing)
{
    const LoginHandle h;
    // A new handle starts with this flag set, so no privilege check can pass before a login reply
    // has been read into it.
    EXPECT_TRUE(h.bNO_PRI);
    EXPECT_FALSE(h.bCTRL_PRI || h.bPLAYBACK_PRI || h.bRECEIVE_PRI || h.bSpeak_PRI || h.bAudio_PRI
        || h.bPTZ_PRI || h.bReverse_PRI || h.bPTZX_PRI);
    EXPECT_FALSE(h.isMRMode || h.isSameLan);
    EXPECT_EQ(h.lHandle, -1);
    EXPECT_EQ(h.nPTZXCount, 5);
    EXPECT_EQ(h.nAddType, 10);
    EXPECT_EQ(h.nServerType, 1002);
    EXPECT_EQ(h.nResult, 0);
    // These three are unset, which is not the same as empty: they are tested as a condition, while
    // the strings below are compared with "".
    EXPECT_FALSE(h.strIP);
    EXPECT_FALSE(h.strLanIP);
    EXPECT_FALSE(h.strDomain);
    EXPECT_EQ(h.strMRServer, "");
    EXPECT_EQ(h.strUsername, "");
}

// The remainder follows C++ %, which truncates toward zero: 156 gives 56, but -56 stays -56 and
// does not become 44. The bits are then tested on that remainder.
TEST(LoginHandle, PrivilegeWordIsReadModuloHundredKeepingItsSign)
{
    const struct {
        int32_t word;
        bool none, ctrl, playback, receive;
    } rows[] = {
        { 158, true, false, false, false }, // 58: bit 2 set, nothing granted
        { 56, false, true, true, true }, // 8 + 16 + 32
        { -56, false, true, false, false }, // stays -56: bit 8 set, 2, 16 and 32 clear
        { 1002, true, false, false, false }, // 2
        { 156, false, true, true, true }, // 56
        { 8, false, true, false, false }, { 16, false, false, true, false },
        { 32, false, false, false, true }, { 0, false, false, false, false },
        { 42, true, false, false, false }, // 2 + 8 + 32: bit 2 wins
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.word);
        // Each row needs a new handle, because bNO_PRI starts out true. The row with word 0
        // expects it to be false, so applying a word has to clear the flag as well as set it.
        LoginHandle h;
        h.applyPrivilegeWord(row.word);
        EXPECT_EQ(h.bNO_PRI, row.none);
        EXPECT_EQ(h.bCTRL_PRI, row.ctrl);
        EXPECT_EQ(h.bPLAYBACK_PRI, row.playback);
        EXPECT_EQ(h.bRECEIVE_PRI, row.receive);
    }
}

TEST(LoginHandle, NoPrivilegeBitClearsEarlierGrants)
{
    LoginHandle h;
    h.applyPrivilegeWord(56);
    // The same handle is used on purpose. 56 has granted all three rights, and the 2 must take
    // them back rather than just raise bNO_PRI beside them.
    h.applyPrivilegeWord(2);
    EXPECT_TRUE(h.bNO_PRI);
    EXPECT_FALSE(h.bCTRL_PRI || h.bPLAYBACK_PRI || h.bRECEIVE_PRI);
}

TEST(OnlineResult, StartsAsNoConnection)
{
    const OnlineResult r;
    // An untouched result already reads as a failure, unlike a new LoginHandle, whose nResult
    // starts at 0.
    EXPECT_EQ(r.nResult, -257);
    EXPECT_EQ(r.nOnlineStat, 0);
    EXPECT_EQ(r.nAlarmStat, 0);
    EXPECT_EQ(r.DeviceSoftwareUpdateStatu, 0);
}
