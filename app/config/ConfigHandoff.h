// The configuration room's side of the screens' hand-offs
// (app/screenkit/Handoffs.h): the device password page.
#pragma once

#include "app/screenkit/Handoffs.h"

handoff::ConfigScreens *configHandoff();
