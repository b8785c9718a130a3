// The cloud recording screens' header bar (see CloudScreenBar.h).
#include "app/playback/CloudScreenBar.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

CloudScreenBar makeCloudScreenBar(QWidget *screen, const QString &title)
{
    const TitleBar parts = makeTitleBar(screen);
    CloudScreenBar bar { parts.bar, parts.title, new UIButton(parts.bar) };
    bar.bar->setObjectName(QStringLiteral("navigationBar"));
    bar.title->setText(title);
    bar.back->setObjectName(QStringLiteral("btnBack"));
    setWhiteBackArrow(bar.back);
    return bar;
}

void layoutCloudScreenBar(const CloudScreenBar &bar, int width)
{
    bar.bar->setGeometry(0, 0, width, 44);
    // A fixed space of -16 cancels the bar's own margin: the button sits at
    // the left edge.
    bar.back->setGeometry(0, 0, 44, 44);
    bar.title->setGeometry(44, 0, width - 88, 44);
}
