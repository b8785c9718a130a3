// The date, time and time-zone panel (page 115) of the configuration screen. For
// now the panel's frame only (tool bar, back button, title) with a line
// saying it comes later; the screen still runs its read through the settings
// cycle when it opens. Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

class DatetimeConfigView : public ConfigPanelView {
public:
    explicit DatetimeConfigView(QWidget *parent = nullptr)
        : ConfigPanelView(QStringLiteral("datetimeConfigView"), "lblDatetimeSetting", QStringLiteral("btnTimeBack"), parent)
    {
        showComesLater();
    }
};
