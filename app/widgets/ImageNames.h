// Screens name their pictures by the names the screens were drawn with
// ("net_checked.png"). These helpers set a picture by name and keep the name
// on the widget (property "imageName", per state for buttons:
// "imageName.highlighted" ...) so that tests can tell which one is shown.
// An empty name takes the picture away (a device row's update mark once no
// update waits), without asking the image loader for a picture of no name.
// Main thread only.
#pragma once

#include "app/widgets/UIButton.h"

#include <QString>

class UIImageView;

void setImageNamed(UIButton *button, const QString &name, UIButton::State state = UIButton::State::Normal);
void setImageNamed(UIImageView *view, const QString &name);
// The name set last for that state (normal: "imageName"), empty when none.
QString imageNameOf(const QWidget *view, UIButton::State state = UIButton::State::Normal);
