// Modal alert card that swings in and out; see TwoButtonAlertView.h.
#include "app/widgets/TwoButtonAlertView.h"

#include "app/widgets/FittedText.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/Log.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

QRectF lerp(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
        a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

// Dims the host view and swallows every touch aimed at the views below it
// (and, through the input guard, their keys), which makes the card modal.
class AlertBackdrop : public QWidget {
public:
    explicit AlertBackdrop(QWidget *host)
        : QWidget(host)
    {
        setGeometry(host->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.6 * 255))));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
};

// Draws the card's picture at its animated frame, turned about its centre.
class AlertStage : public QWidget {
public:
    AlertStage(QWidget *host, const TwoButtonAlertView *card, QImage picture)
        : QWidget(host)
        , card_(card)
        , picture_(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(host->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!card_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = card_->cardFrame();
        painter.translate(frame.center());
        painter.rotate(card_->rotation() * 180.0 / std::numbers::pi);
        painter.drawImage(QRectF(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height()), picture_);
    }

private:
    QPointer<const TwoButtonAlertView> card_;
    QImage picture_;
};

QFont boldSystemFontOfSize(double size)
{
    QFont font = systemFontOfSize(size);
    font.setBold(true);
    return font;
}

} // namespace

TwoButtonAlertView::TwoButtonAlertView(const QString &title, const QString &contentText,
    const QString &leftButtonTitle, const QString &rightButtonTitle)
    : TwoButtonAlertView(Form::TwoButton, title, contentText, leftButtonTitle, rightButtonTitle)
{
}

TwoButtonAlertView *TwoButtonAlertView::initWithSingleButtonTitle(
    const QString &title, const QString &contentText, const QString &buttonTitle)
{
    return new TwoButtonAlertView(Form::Notice, title, contentText, QString(), buttonTitle);
}

TwoButtonAlertView::TwoButtonAlertView(Form form, const QString &title, const QString &contentText,
    const QString &leftButtonTitle, const QString &rightButtonTitle)
    : QWidget(nullptr)
    , notice_(form == Form::Notice)
{
    alertTitleLabel_ = new UILabel(this);
    alertTitleLabel_->setFont(boldSystemFontOfSize(20));
    alertTitleLabel_->setTextAlignment(Qt::AlignCenter);
    alertTitleLabel_->setTextColor(form == Form::Notice ? QColor(255, 0, 0) : QColor(56, 64, 71));
    alertTitleLabel_->setText(title);

    // Drawn in whole lines; only a message taller than the window shrinks.
    auto *content = new FittedLabel(this);
    alertContentLabel_ = content;
    alertContentLabel_->setWordWrap(true);
    alertContentLabel_->setAlignment(Qt::AlignCenter);
    alertContentLabel_->setFont(systemFontOfSize(form == Form::Notice ? 18 : 15));
    content->setTextColor(Qt::white);
    alertContentLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    alertContentLabel_->setText(contentText);

    if (form == Form::Notice) {
        rightBtn_ = makeButton(rightButtonTitle, false);
    } else if (leftButtonTitle.isNull()) {
        rightBtn_ = makeButton(rightButtonTitle, true);
    } else {
        leftBtn_ = makeButton(leftButtonTitle, true);
        rightBtn_ = makeButton(rightButtonTitle, true);
        connect(leftBtn_, &QAbstractButton::clicked, this, &TwoButtonAlertView::leftBtnClicked);
    }
    connect(rightBtn_, &QAbstractButton::clicked, this, &TwoButtonAlertView::rightBtnClicked);
    layoutCard(kTallestCard);

    // A close button that nothing shows; kept for the dismiss-only road.
    closeBtn_ = new UIButton(this);
    closeBtn_->setImage(ImageLoader::imageNamed(QStringLiteral("btn_close_normal.png")));
    closeBtn_->setImage(
        ImageLoader::imageNamed(QStringLiteral("btn_close_selected.png")), UIButton::State::Highlighted);
    closeBtn_->setGeometry(213, 0, 32, 32);
    connect(closeBtn_, &QAbstractButton::clicked, this, &TwoButtonAlertView::dismissAlert);
    closeBtn_->hide();
}

TwoButtonAlertView::~TwoButtonAlertView()
{
    delete stage_.data();
    delete backImageView_.data();
}

void TwoButtonAlertView::layoutCard(double tallest)
{
    // As a system alert: the title and the message each take the lines
    // their whole text needs, and the card grows to hold them. A short
    // alert keeps the card's 245 x 160 points: title line, message box of
    // 60 and the buttons at 110.
    const double w = alertWidth();
    const double textWidth = w - 2 * kTextInset;
    const QString title = alertTitleLabel_->text();
    const QString message = alertContentLabel_->text();
    const double titleLines = title.isEmpty() ? 5 : std::ceil(alertTitleLabel_->heightForWidth(int(textWidth)));
    const bool oneLine = titleLines <= 25;
    // A notice's title alone (all its words in the title) stands in the
    // middle of the room above the button.
    const bool titleAlone = notice_ && message.isEmpty();
    const double titleHeight = title.isEmpty() ? 5 : titleAlone ? std::max(85.0, titleLines) : std::max(25.0, titleLines);
    titleFrame_ = QRectF(oneLine ? 0 : kTextInset, 15, oneLine ? w : textWidth, titleHeight);
    // The room the message needs at its own size (a title of several lines
    // takes the empty message box's room first).
    const double messageHeight = message.isEmpty()
        ? 0
        : std::ceil(fitText(message, alertContentLabel_->font(), QSizeF(textWidth, 1e6)).height) + 4;
    double contentHeight = message.isEmpty() ? std::max(0.0, (title.isEmpty() ? 65 : 85) - titleHeight)
                                             : std::max(60.0, messageHeight);
    // Taller than the window allows: the message shrinks into what is left.
    const double fixed = titleFrame_.bottom() + 10 + 40 + 10;
    if (fixed + contentHeight > tallest)
        contentHeight = std::max(20.0, tallest - fixed);
    contentFrame_ = QRectF(kTextInset, titleFrame_.bottom(), textWidth, contentHeight);
    const double buttonsY = std::max(110.0, contentFrame_.bottom() + 10);
    if (leftBtn_) {
        leftBtnFrame_ = QRectF(10.5, buttonsY, 107, 40);
        rightBtnFrame_ = QRectF(leftBtnFrame_.right() + 10, buttonsY, 107, 40);
        leftBtn_->setGeometry(rounded(leftBtnFrame_));
    } else {
        rightBtnFrame_ = QRectF(72.5, buttonsY, 100, 40);
    }
    rightBtn_->setGeometry(rounded(rightBtnFrame_));
    alertTitleLabel_->setGeometry(rounded(titleFrame_));
    alertContentLabel_->setGeometry(rounded(contentFrame_));
    cardHeight_ = buttonsY + 40 + 10;
    resize(int(w), int(std::lround(cardHeight_)));
}

UIButton *TwoButtonAlertView::makeButton(const QString &title, bool styled)
{
    auto *button = new UIButton(this);
    button->setBackgroundImage(ImageLoader::imageNamed(QStringLiteral("buttonBGNormal.png")));
    button->setBackgroundImage(
        ImageLoader::imageNamed(QStringLiteral("buttonBGPressed.png")), UIButton::State::Highlighted);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    if (styled) {
        button->titleLabel()->setFont(systemFontOfSize(18));
        button->setCornerRadius(5);
    }
    return button;
}

QWidget *TwoButtonAlertView::appRootViewController()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return ModalGate::hostWindow();
}

QRectF TwoButtonAlertView::centredFrame(const QWidget *host) const
{
    return QRectF((host->width() - alertWidth()) / 2, (host->height() - cardHeight_) / 2, alertWidth(), cardHeight_);
}

void TwoButtonAlertView::setCardFrame(const QRectF &frame)
{
    frame_ = frame;
    setGeometry(rounded(frame));
    if (stage_)
        stage_->update();
}

void TwoButtonAlertView::show()
{
    show(appRootViewController());
}

void TwoButtonAlertView::show(QWidget *host)
{
    if (!host) {
        platform::log::warning("widgets", "alert: no window to show it in");
        deleteLater();
        return;
    }
    // Waits, hidden inside the host, while another alert is up; goes with
    // the host when that closes first.
    setParent(host);
    QWidget::hide();
    QPointer<QWidget> where(host);
    const bool taken = ModalGate::request(this, gateKey(), [this, where] {
        if (!where) {
            deleteLater();
            return;
        }
        ModalGate::open(this, gateKey());
        borderColor_ = Qt::white;
        // The whole card inside the window: a long message shrinks only
        // when the window is too low for it.
        layoutCard(std::min(kTallestCard, where->height() - 2 * kWindowMargin));
        setCardFrame(QRectF((where->width() - alertWidth()) / 2, std::min(kStartY, -cardHeight_ - 30), alertWidth(),
            cardHeight_));
        enter(where);
    });
    if (!taken) // the same question is up or waiting already
        deleteLater();
}

QString TwoButtonAlertView::gateKey() const
{
    return alertTitleLabel_->text() + QLatin1Char('\n') + alertContentLabel_->text();
}

void TwoButtonAlertView::showAlertTitle(const QString &title, const QString &message, QWidget *host)
{
    auto *notice = initWithSingleButtonTitle(title, message, L("btnOK"));
    notice->setObjectName(QStringLiteral("noticeAlert"));
    notice->show(host ? host : ModalGate::hostWindow());
}

void TwoButtonAlertView::enter(QWidget *host)
{
    if (!backImageView_) {
        backImageView_ = new AlertBackdrop(host);
        backImageView_->show();
        // Keys too: a focused button under the card must not take them.
        InputGuard::addLayer(backImageView_, { this });
    }
    backImageView_->raise();
    raise(); // the card lies above the dimming view
    host->installEventFilter(this);
    rotation_ = kEntranceRotation;
    animate(centredFrame(host), 0.0, QEasingCurve::InQuad, [this] {
        QWidget::show();
        // Return gives the confirming (left, or only) answer, Escape the
        // other one.
        ModalGate::bindKeys(
            this, [this] { leftBtn_ ? leftBtnClicked() : rightBtnClicked(); }, [this] { rightBtnClicked(); });
    });
}

void TwoButtonAlertView::leave()
{
    QWidget *host = parentWidget();
    leaving_ = true;
    ModalGate::close(this);
    delete backImageView_.data();
    if (!host) {
        deleteLater();
        return;
    }
    const QRectF below((host->width() - alertWidth()) / 2, host->height(), alertWidth(), cardHeight_);
    animate(below, leftLeave_ ? -kExitRotation : kExitRotation, QEasingCurve::OutQuad, [this] {
        // The card leaves its superview: nothing holds it any more.
        hide();
        deleteLater();
    });
}

void TwoButtonAlertView::animate(
    const QRectF &toFrame, double toRotation, int easing, std::function<void()> done)
{
    QWidget *host = parentWidget();
    if (animation_) {
        animation_->disconnect(this);
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    // A picture of the card as it is now, drawn turned while it swings.
    // Drawn on a clear ground: the card itself has no background.
    const double scale = devicePixelRatioF();
    QImage picture(size() * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    QWidget::hide();
    if (!stage_) {
        stage_ = new AlertStage(host, this, picture);
        stage_->show();
    }
    stage_->raise();

    const QRectF fromFrame = frame_;
    const double fromRotation = rotation_;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setEasingCurve(QEasingCurve::Type(easing));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this, fromFrame, toFrame, fromRotation, toRotation](const QVariant &value) {
            const double t = value.toDouble();
            rotation_ = fromRotation + (toRotation - fromRotation) * t;
            setCardFrame(lerp(fromFrame, toFrame, t));
        });
    connect(animation, &QAbstractAnimation::finished, this, [this, animation, done = std::move(done)] {
        if (animation_ != animation)
            return;
        animation_ = nullptr;
        animation->deleteLater();
        delete stage_.data();
        done();
    });
    animation_ = animation;
    animation->start();
}

void TwoButtonAlertView::leftBtnClicked()
{
    if (leaving_)
        return;
    leftLeave_ = true;
    // Copied first: a block may delete the host, and the card with it.
    const Block block = leftBlock_;
    dismissAlert();
    if (block)
        block();
}

void TwoButtonAlertView::rightBtnClicked()
{
    if (leaving_)
        return;
    leftLeave_ = false;
    const Block block = rightBlock_;
    dismissAlert();
    if (block)
        block();
}

void TwoButtonAlertView::dismissAlert()
{
    if (leaving_)
        return;
    const Block block = dismissBlock_;
    leave();
    if (block)
        block();
}

bool TwoButtonAlertView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget()) {
        QWidget *host = parentWidget();
        if (backImageView_)
            backImageView_->setGeometry(host->rect());
        if (stage_)
            stage_->setGeometry(host->rect());
        if (!animation_ && !leaving_)
            setCardFrame(centredFrame(host));
    }
    return QWidget::eventFilter(watched, event);
}

void TwoButtonAlertView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = 0.25; // half the 0.5-point border
    painter.setPen(QPen(borderColor_, 0.5));
    // An opaque panel: the screen under the dimming must not run through
    // the message.
    painter.setBrush(panelColor());
    // The question's slate title stands on a light band of its own, where
    // it reads (the notice's red one reads on the panel).
    if (!alertTitleLabel_->text().isEmpty() && alertTitleLabel_->textColor() != QColor(255, 0, 0)) {
        painter.save();
        painter.setClipRect(QRectF(0, 0, width(), titleFrame_.bottom() + 5));
        painter.setBrush(QColor(236, 238, 240));
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5, 5);
        painter.restore();
        painter.setClipRect(QRectF(0, titleFrame_.bottom() + 5, width(), height()));
    }
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5, 5);
}
