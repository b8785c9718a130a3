/*
 * Builds a titled page once and leaves what can change to three methods: refreshTexts() fills in
 * the strings, setOnClose() ties the back button's visibility to the close action, and the resize
 * event places all parts. The constructor calls the first two itself, after the widgets they use
 * exist.
 */
#include "app/screenkit/PlaceholderScreen.h"

#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <QLabel>
#include <QResizeEvent>

// titleKey is kept as a pointer and read again by refreshTexts(), so the string must outlive the
// page, as a literal does.
PlaceholderScreen::PlaceholderScreen(const QString &objectName, const char *titleKey, std::function<void()> onClose,
    QWidget *parent)
    : QWidget(parent)
    , titleKey_(titleKey)
{
    setObjectName(objectName);
    fillBackground(this, QColor(240, 240, 240));
    const TitleBar top = makeTitleBar(this);
    bar_ = top.bar;
    title_ = top.title;
    back_ = new UIButton(bar_);
    back_->setObjectName(QStringLiteral("btnBack"));
    back_->setTitleColor(Qt::white);
    // onClose_ is looked up at the click, so a later setOnClose() takes effect without connecting
    // again.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may replace itself.
        if (std::function<void()> close = onClose_)
            close();
    });
    line_ = new QLabel(this);
    line_->setObjectName(QStringLiteral("placeholderLine"));
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);
    line_->setFont(systemFontOfSize(17));
    line_->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120); background: transparent;"));
    hint_ = new UILabel(this);
    hint_->setObjectName(QStringLiteral("guideToSelect"));
    hint_->setTextAlignment(Qt::AlignCenter);
    hint_->setTextColor(Qt::white);
    hint_->setAutoFillBackground(true);
    QPalette p = hint_->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, 160));
    hint_->setPalette(p);
    hint_->hide();
    setOnClose(std::move(onClose));
    refreshTexts();
}

void PlaceholderScreen::setOnClose(std::function<void()> onClose)
{
    onClose_ = std::move(onClose);
    back_->setVisible(bool(onClose_));
}

QString PlaceholderScreen::title() const
{
    return title_->text();
}

void PlaceholderScreen::refreshTexts()
{
    title_->setText(L(titleKey_));
    back_->setTitle(L("btnBack"));
    line_->setText(L("lblScreenComesLater"));
    hint_->setText(L("lblChooseDeviceHint"));
}

void PlaceholderScreen::resizeEvent(QResizeEvent *)
{
    bar_->setGeometry(0, 0, width(), 44);
    title_->setGeometry(64, 0, width() - 128, 44);
    back_->setGeometry(0, 0, 60, 44);
    line_->setGeometry(10, 44, width() - 20, std::max(0, height() - 88));
    hint_->setGeometry(20, 54, width() - 40, 30);
}
