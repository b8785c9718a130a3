/*
 * Builds a bare page of a title bar and its label, both placed by hand at each resize because no
 * layout manages them.
 */
#include "app/shell/RootPlaceholder.h"

#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UILabel.h"

#include <QResizeEvent>
#include <QWidget>

namespace {

class Page : public QWidget {
public:
    Page()
    {
        setObjectName(QStringLiteral("MainTabViewController"));
        fillBackground(this, QColor(240, 240, 240));
        const TitleBar top = makeTitleBar(this);
        bar_ = top.bar;
        bar_->setObjectName(QStringLiteral("bar"));
        top.title->setText(L("appName"));
        title_ = top.title;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        bar_->setGeometry(0, 0, width(), 44);
        // 44 points stay free at both ends, which keeps the title centred: a 320-wide page gives
        // it x 44 to 276.
        title_->setGeometry(44, 0, width() - 88, 44);
    }

private:
    QWidget *bar_;
    UILabel *title_;
};

} // namespace

namespace RootPlaceholder {

// The page has no parent yet, so the caller must take it over.
QWidget *mainTabScreen()
{
    return new Page;
}

} // namespace RootPlaceholder
