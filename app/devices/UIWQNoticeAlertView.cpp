/*
 * Shows a two-answer alert box over a dimmed host widget, waiting its turn at ModalGate. The texts
 * are set first, then showIn files a request whose callback does the real opening: it moves the
 * alert into the host, lays it out, shows it, blocks input below and binds the keys. Either answer
 * goes through dismiss, which undoes this and closes the gate, and then runs the block for that
 * answer.
 */
#include "app/devices/UIWQNoticeAlertView.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace {

QWidget *plainView(QWidget *parent, const QColor &colour)
{
    auto *view = new QWidget(parent);
    fillBackground(view, colour);
    return view;
}

void setFrame(QWidget *view, const QRectF &frame)
{
    view->setGeometry(frame.toRect());
}

} // namespace

// Shared by both separator lines and the box border. The style sheet takes it through name(),
// which gives #3648e5.
QColor UIWQNoticeAlertView::lineColor()
{
    return QColor::fromRgbF(0.212f, 0.282f, 0.897f);
}

// Siblings stack in order of creation: the dimming view comes before the box, and the box
// background before the labels and buttons, so each background stays behind its contents.
UIWQNoticeAlertView::UIWQNoticeAlertView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIWQNoticeAlertView"));
    // Alpha 128 of 255 lets about half of the host show through.
    ivViewBg_ = plainView(this, QColor(0, 0, 0, 128));
    vContainerView_ = new QWidget(this);
    vContainerView_->setObjectName(QStringLiteral("noticeBox"));
    ivContainerBg_ = new QWidget(vContainerView_);
    // Box background: pale yellow, rounded, with a thin border in the line
    // colour. Opaque, so that the list's text does not run through it.
    ivContainerBg_->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 230);"
                                                 "border-radius: 5px; border: 0.5px solid %1;")
                                      .arg(lineColor().name()));

    lblTitle_ = new QLabel(vContainerView_);
    lblTitle_->setObjectName(QStringLiteral("noticeTitle"));
    lblTitle_->setAlignment(Qt::AlignCenter);
    lblTitle_->setWordWrap(true); // two lines at most: the label is 40 points high
    lblTitle_->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    lblTitle_->setFont(systemFontOfSize(16));

    lblContent_ = new QLabel(vContainerView_);
    lblContent_->setObjectName(QStringLiteral("noticeContent"));
    lblContent_->setWordWrap(true);
    lblContent_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblContent_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    lblContent_->setFont(systemFontOfSize(14));

    vLine1_ = plainView(vContainerView_, lineColor());
    vLine2_ = plainView(vContainerView_, lineColor());

    ibtnCheck_ = new UIWQImageButton(vContainerView_);
    ibtnCheck_->setObjectName(QStringLiteral("noticeCheck"));
    ibtnCheck_->setTitleColor(Qt::black);
    setImageNamed(ibtnCheck_, QStringLiteral("net_uncheck.png"));
    ibtnCheck_->hide(); // nothing ever shows it

    auto answer = [this](const char *name) {
        auto *button = new UIButton(vContainerView_);
        button->setObjectName(QString::fromLatin1(name));
        button->setBackgroundImage(ImageLoader::imageNamed(QStringLiteral("buttonBGNormal.png")));
        button->setBackgroundImage(
            ImageLoader::imageNamed(QStringLiteral("buttonBGPressed.png")), UIButton::State::Highlighted);
        button->setTitleColor(Qt::white);
        return button;
    };
    btnOK_ = answer("noticeOK");
    btnCancel_ = answer("noticeCancel");

    connect(btnOK_, &UIButton::clicked, this, [this] { onOKClick(); });
    connect(btnCancel_, &UIButton::clicked, this, [this] { onCancelClick(); });
    connect(ibtnCheck_, &UIButton::clicked, this, [this] { onCheckClick(); });
    // Hidden explicitly, so that showing the parent does not bring the alert up without a request
    // to the gate.
    QWidget::hide();
}

void UIWQNoticeAlertView::setTitle(const QString &title) { lblTitle_->setText(title); }

void UIWQNoticeAlertView::setContent(const QString &content) { lblContent_->setText(content); }

void UIWQNoticeAlertView::setTextOK(const QString &ok, const QString &cancel, const QString &check)
{
    btnOK_->setTitle(ok);
    btnCancel_->setTitle(cancel);
    ibtnCheck_->setTitle(check);
}

void UIWQNoticeAlertView::setIsCheck(bool check)
{
    bIsCheck_ = check;
    setImageNamed(ibtnCheck_, check ? QStringLiteral("net_uncheck.png") : QStringLiteral("net_checked.png"));
}

// QWidget::show is not virtual, so a call through a QWidget pointer would bypass this method and
// the gate.
void UIWQNoticeAlertView::show()
{
    showIn(TwoButtonAlertView::appRootViewController());
}

// Returns before the alert is necessarily visible, since the callback may run later. A null host
// files no request.
void UIWQNoticeAlertView::showIn(QWidget *host)
{
    if (!host)
        return;
    // One alert at a time: while another is up this one waits its turn.
    QPointer<QWidget> where(host);
    // Taken from the labels now, so title and content must be set before this call. The callback
    // reuses this copy, so request and open see the same key even if the labels change during the
    // wait.
    const QString key = lblTitle_->text() + QLatin1Char('\n') + lblContent_->text();
    ModalGate::request(this, key, [this, where, key] {
        // The host may have been destroyed while the alert waited; nothing is opened then.
        if (!where)
            return;
        // setParent hides a widget, so it has to come before the show below.
        if (parentWidget() != where)
            setParent(where);
        setGeometry(where->rect());
        // Called directly because a resize event is not certain here: the alert may already have
        // the host's size from an earlier showing.
        layoutParts();
        // Qualified on purpose: a plain show() would file a new request instead of making the
        // widget visible.
        QWidget::show();
        raise();
        ModalGate::open(this, key);
        // Nothing under the dialog takes input while it is up, the keyboard
        // included: a focused button behind it must not take Space or Enter.
        InputGuard::addLayer(this);
        btnOK_->setFocus();
        ModalGate::bindKeys(
            this, [this] { onOKClick(); }, [this] { onCancelClick(); });
    });
}

// The gate is closed last, when the alert is hidden and no longer holds the input guard.
void UIWQNoticeAlertView::dismiss()
{
    InputGuard::removeLayer(this);
    QWidget::hide();
    ModalGate::close(this);
}

// The alert is gone before the block runs, so the block can put up another alert or this same one
// again. Without a block the answer just closes the box.
void UIWQNoticeAlertView::onOKClick()
{
    dismiss();
    if (okBlock_)
        okBlock_();
}

void UIWQNoticeAlertView::onCancelClick()
{
    dismiss();
    if (cancelBlock_)
        cancelBlock_();
}

// Unlike the two answers, this leaves the alert open.
void UIWQNoticeAlertView::onCheckClick()
{
    if (checkBlock_)
        checkBlock_();
}

// The box takes 80 percent of the width up to 250 points and sits 50 points above centre. For a
// 375 by 667 host, 0.8 × 375 = 300 is capped to 250, giving x 62.5 and y 183.5.
QRectF UIWQNoticeAlertView::containerFrame() const
{
    const double w = width();
    const double h = height();
    const double b = std::min(0.8 * w, 250.0);
    return QRectF((w - b) / 2, (h - 200) / 2 - 50, b, 200);
}

void UIWQNoticeAlertView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

// Everything inside the box is relative to its top left corner. At height 200 the title ends at
// 42, the content runs from 43 to 123, the check row to 153, the lower line lies at 160 and the
// answers fill 166 to 196.
void UIWQNoticeAlertView::layoutParts()
{
    ivViewBg_->setGeometry(rect());
    const QRectF box = containerFrame();
    setFrame(vContainerView_, box);
    const double b = box.width();
    const double h = box.height();
    setFrame(ivContainerBg_, QRectF(0, 0, b, h));
    setFrame(lblTitle_, QRectF(0.1 * b, 2, 0.8 * b, 40));
    setFrame(vLine1_, QRectF(0.05 * b, 42, 0.9 * b, 1));
    setFrame(lblContent_, QRectF(0.1 * b, 43, 0.8 * b, 80));
    setFrame(ibtnCheck_, QRectF(0.1 * b, 123, 0.8 * b, 30));
    // Each answer centred in its half, 4 points above the bottom.
    setFrame(btnOK_, QRectF(b / 4 - 50, h - 4 - 30, 100, 30));
    setFrame(btnCancel_, QRectF(3 * b / 4 - 50, h - 4 - 30, 100, 30));
    setFrame(vLine2_, QRectF(0.05 * b, h - 40, 0.9 * b, 1));
}
