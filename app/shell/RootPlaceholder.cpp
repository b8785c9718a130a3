#include "app/shell/RootPlaceholder.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"

#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

namespace {

class Page : public QWidget {
public:
    Page(const char *name, const char *background)
    {
        setObjectName(QString::fromLatin1(name));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(objectName()));
        if (background) {
            background_ = new UIImageView(this);
            background_->setImage(ImageLoader::imageNamed(QString::fromLatin1(background)));
            background_->setProperty("wqImageName", QString::fromLatin1(background));
        }
        bar_ = new QLabel(L("appName"), this);
        bar_->setObjectName(QStringLiteral("bar"));
        bar_->setAlignment(Qt::AlignCenter);
        QFont f = bar_->font();
        f.setPixelSize(18);
        bar_->setFont(f);
        bar_->setStyleSheet(QStringLiteral("color: rgb(0, 129, 226); background: rgba(255, 255, 255, 200);"));
        logo_ = new UIImageView(this);
        logo_->setObjectName(QStringLiteral("logoView"));
        logo_->setImage(ImageLoader::imageNamed(QStringLiteral("logo")));
        logo_->setProperty("wqImageName", QStringLiteral("logo"));
        logo_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (background_)
            background_->setGeometry(rect());
        bar_->setGeometry(0, 0, width(), 44);
        logo_->setGeometry((width() - 80) / 2, 44 + 30, 80, 80);
    }

private:
    UIImageView *background_ = nullptr;
    QLabel *bar_;
    UIImageView *logo_;
};

} // namespace

namespace RootPlaceholder {

QWidget *loginScreen()
{
    return new Page("LoginController", "bg_login");
}

QWidget *mainTabScreen()
{
    return new Page("MainTabViewController", nullptr);
}

} // namespace RootPlaceholder
