// The version and firmware-update panel (page 116) of the configuration screen. For
// now the panel's frame only (tool bar, back button, title) with a line
// saying it comes later; the screen still runs its read through the settings
// cycle when it opens. Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

class VersionInfoView : public ConfigPanelView {
public:
    explicit VersionInfoView(QWidget *parent = nullptr)
        : ConfigPanelView(QStringLiteral("versionInfoView"), "lblVerInfo", QStringLiteral("btnVerBack"), parent)
    {
        showComesLater();
    }
};
