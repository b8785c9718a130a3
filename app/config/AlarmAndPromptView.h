// The alarm and prompt panel (page 113) of the configuration screen. For
// now the panel's frame only (tool bar, back button, title) with a line
// saying it comes later; the screen still runs its read through the settings
// cycle when it opens. Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

class AlarmAndPromptView : public ConfigPanelView {
public:
    explicit AlarmAndPromptView(QWidget *parent = nullptr)
        : ConfigPanelView(QStringLiteral("alarmAndPromptView"), "lblAlarmAndPrompt", QStringLiteral("btnAlarmAndPromptBack"), parent)
    {
        showComesLater();
    }
};
