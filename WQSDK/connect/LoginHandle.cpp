// Privilege word of a login reply; see LoginHandle.h.
#include "WQSDK/connect/LoginHandle.h"

void LoginHandle::applyPrivilegeWord(int32_t word)
{
    // C++ '%' truncates toward zero, so a negative word keeps its sign and
    // its two's-complement bits decide.
    const int32_t p = word % 100;
    if (p & 2) {
        bNO_PRI = true;
        bCTRL_PRI = bPLAYBACK_PRI = bRECEIVE_PRI = false;
        return;
    }
    bNO_PRI = false;
    bCTRL_PRI = (p & 8) != 0;
    bPLAYBACK_PRI = (p & 16) != 0;
    bRECEIVE_PRI = (p & 32) != 0;
}
