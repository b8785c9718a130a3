// Result codes map to distinct localisation keys.
#include "WQSDK/ResultCodes.h"

#include <gtest/gtest.h>

#include <set>

TEST(ResultCodes, EveryCodeHasItsOwnKey)
{
    const int32_t codes[]
        = { 256, 258, 260, 1001, -257, -258, -100, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020,
              -259, -260, -261, -262, -263, -274, -275, -276, -101, 4100, 4097, 4102, -18, -20, 16 };
    std::set<std::string> keys;
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        const std::string key = resultKey(code);
        EXPECT_NE(key, "resultUnknown");
        // Inserting a key that is already in the set returns false, so the second of two codes
        // sharing a key fails here and the message names that key.
        EXPECT_TRUE(keys.insert(key).second) << key << " names two codes";
    }
    EXPECT_EQ(resultKey(ResultCode::ConnectFailed), "resultConnectFailed");
    // A code outside the table gets the general key, not an empty one.
    EXPECT_EQ(resultKey(12345), "resultUnknown");
}
