// The recording settings panel (page 114) of the configuration screen. For
// now the panel's frame only (tool bar, back button, title) with a line
// saying it comes later; the screen still runs its read through the settings
// cycle when it opens. Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

class RecordConfigView : public ConfigPanelView {
public:
    explicit RecordConfigView(QWidget *parent = nullptr)
        : ConfigPanelView(QStringLiteral("recordConfigView"), "lblRecordSetting", QStringLiteral("btnRecordBack"), parent)
    {
        showComesLater();
    }
};
