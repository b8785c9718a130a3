// The account details screen (see UserViewController.h).
#include "app/account/UserViewController.h"

#include "app/account/PasswordUpdateController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The disclosure indicator: a grey chevron pointing right.
class Chevron : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The points come from the widget's current rect. At the 12 x 16 that resizeEvent() gives it,
    // the line runs from (3, 2) to the tip at (9, 8) and back to (3, 14).
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The inset leaves room for the pen, which reaches 1 beyond the points on each side with
        // its round caps and joins.
        const QRectF r = QRectF(rect()).adjusted(3, 2, -3, -2);
        p.drawPolyline(QPolygonF({ r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft() }));
    }
};

UILabel *headerLabel(const QString &text, QWidget *parent)
{
    auto *label = new UILabel(parent);
    label->setText(text);
    label->setFont(systemFontOfSize(13));
    label->setTextColor(QColor(109, 109, 114));
    // Bottom alignment puts the text near the row below it: the label ends 6 above that row.
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

// The identifier is read as Latin-1 and becomes the object name, by which the row can be found.
// The parent owns the row.
QWidget *cell(const char *identifier, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(identifier));
    fillBackground(row, Qt::white);
    return row;
}

} // namespace

UserViewController *UserViewController::userViewControllerWithUser(const CLDUser &user)
{
    // Made without a parent, so Qt does not delete the screen until something gives it one.
    return new UserViewController(user);
}

// Builds the widgets and fills in their texts, but gives the children no positions; resizeEvent()
// places them from the actual size. user_ is a copy, so later changes to the caller's record do
// not reach the screen.
UserViewController::UserViewController(const CLDUser &user, QWidget *parent) : QWidget(parent), user_(user)
{
    setObjectName(QStringLiteral("UserViewController"));
    fillAccountBackground(this);
    resize(MainWindow::kPortrait);
    bar_ = makeAccountBar(this, L("userViewControllerUserInfo"));
    connect(bar_.back, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    // Grouped, two sections of one row, nothing to scroll.
    userTableView_ = new QWidget(this);
    userTableView_->setObjectName(QStringLiteral("userTableView"));
    accountHeader_ = headerLabel(L("userViewControllerAccount"), userTableView_);
    securityHeader_ = headerLabel(L("userViewControllerSecurity"), userTableView_);

    accountCell_ = cell("UserTableViewAccountInfoCell", userTableView_);
    userNameTitle_ = entryRowLabel(accountCell_);
    userNameTitle_->setText(L("userViewControllerUserName"));
    userNameValue_ = new UILabel(accountCell_);
    userNameValue_->setObjectName(QStringLiteral("userNameValue"));
    userNameValue_->setFont(systemFontOfSize(16));
    userNameValue_->setTextColor(QColor(142, 142, 147));
    userNameValue_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    userNameValue_->setAdjustsFontSizeToFitWidth(true);
    userNameValue_->setMinimumScaleFactor(0.6);
    // The name is a std::string that Qt reads as UTF-8. It is set once, here.
    userNameValue_->setText(QString::fromStdString(user_.username));

    securityCell_ = cell("UserTableViewSecurityCell", userTableView_);
    passwordTitle_ = entryRowLabel(securityCell_);
    passwordTitle_->setText(L("userViewControllerPassword"));
    disclosure_ = new Chevron(securityCell_);
    // The account row takes no touches; the security row is one touch area.
    for (QWidget *child : { static_cast<QWidget *>(passwordTitle_), disclosure_ })
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter lets this screen handle the mouse for a plain QWidget. Because the title and the
    // chevron are transparent to the mouse, events over them reach the cell too, with positions in
    // the cell's coordinates.
    securityCell_->installEventFilter(this);
}

// Places everything from the current width. With headers of 40 and rows of 50, the account row
// starts at y 40, the security header at 91 and the security row at 131.
void UserViewController::resizeEvent(QResizeEvent *)
{
    const int w = width();
    layoutAccountBar(bar_, w);
    userTableView_->setGeometry(0, 44, w, height() - 44);
    // A grouped table: each section's header, then its row.
    int y = 0;
    accountHeader_->setGeometry(15, y, w - 30, kHeaderHeight - 6);
    y += kHeaderHeight;
    accountCell_->setGeometry(0, y, w, kRowHeight);
    // The extra 1 leaves a gap below the account row where the table's background shows.
    y += kRowHeight + 1;
    securityHeader_->setGeometry(15, y, w - 30, kHeaderHeight - 6);
    y += kHeaderHeight;
    securityCell_->setGeometry(0, y, w, kRowHeight);

    // Title and value share the row in halves with 15 at each side: at width 320 the title covers
    // 15 to 160 and the value 160 to 305.
    userNameTitle_->setGeometry(15, 0, w / 2 - 15, kRowHeight);
    userNameValue_->setGeometry(w / 2, 0, w / 2 - 15, kRowHeight);
    passwordTitle_->setGeometry(15, 0, w - 60, kRowHeight);
    // The chevron ends 15 before the right edge and is centred, at y 17 in a row of 50. The title
    // stops 18 short of it.
    disclosure_->setGeometry(w - 15 - 12, (kRowHeight - 16) / 2, 12, 16);
}

bool UserViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == securityCell_ && event->type() == QEvent::MouseButtonPress)
        return true; // the release comes here too
    if (watched == securityCell_ && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the rect test lets the user cancel by dragging out of the row.
        if (mouse->button() == Qt::LeftButton && securityCell_->rect().contains(mouse->position().toPoint()))
            didSelectRowAtIndexPath(1, 0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UserViewController::backItemPressed()
{
    // Nothing happens when the screen is not currently presented, so the method may be called in
    // that state.
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}

void UserViewController::didSelectRowAtIndexPath(int section, int row)
{
    // The account row takes no touches, so only the security row gets here.
    if (section != 1 || row != 0)
        return;
    // Each selection makes a new form from the stored record; this screen keeps no pointer to it.
    Presenter::present(PasswordUpdateController::passwordUpdateControllerWithUser(user_), true);
}
