// The device list room's side of the screens' hand-offs
// (app/screenkit/Handoffs.h): the record editor the configuration screen
// embeds.
#pragma once

#include "app/screenkit/Handoffs.h"

handoff::DeviceScreens *devicesHandoff();
