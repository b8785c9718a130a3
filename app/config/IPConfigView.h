// The static IP panel (page 117) of the configuration screen. For
// now the panel's frame only (tool bar, back button, title) with a line
// saying it comes later; the screen still runs its read through the settings
// cycle when it opens. Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

class IPConfigView : public ConfigPanelView {
public:
    explicit IPConfigView(QWidget *parent = nullptr)
        : ConfigPanelView(QStringLiteral("ipConfigView"), "str_static_ip_config", QStringLiteral("btnIPConfigBack"), parent)
    {
        showComesLater();
    }
};
