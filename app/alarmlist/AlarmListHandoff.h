// The alarm screens' side of the screens' hand-offs (app/screenkit/Handoffs.h):
// the wireless sensor manager and the alarm-area editor.
#pragma once

#include "app/screenkit/Handoffs.h"

handoff::AlarmScreens *alarmListHandoff();
