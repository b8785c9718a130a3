// The simulated camera and relay of the settings tests, built into this
// program as well: the sensor manager talks to them through the SDK.
#include "tests/WQSDK/settings/SettingsWorld.cpp"
