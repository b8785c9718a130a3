// The account room's side of the screens' hand-offs (app/screenkit/Handoffs.h):
// the login renewal prompt, the login screen and the account's details.
#pragma once

#include "app/screenkit/Handoffs.h"

handoff::AccountScreens *accountHandoff();
