// The network and Wi-Fi panel (page 111) of the configuration screen. For
// now the panel's frame only (tool bar, back button, title) with a line
// saying it comes later; the screen still runs its read through the settings
// cycle when it opens. Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

class NetworkConfigView : public ConfigPanelView {
public:
    explicit NetworkConfigView(QWidget *parent = nullptr)
        : ConfigPanelView(QStringLiteral("networkConfigView"), "lblNetSetting", QStringLiteral("btnNetBack"), parent)
    {
        showComesLater();
    }
};
