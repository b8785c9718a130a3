/*
 * Builds a one-button notice as two nested widgets: a dimmed layer laid over the window and a card
 * inside it. The factory makes both, then hands ModalGate a callback that puts the layer on screen
 * once the notice may open. From then on the event filter follows the window's size, and the
 * button or the bound keys end in disappearView, which undoes the callback's registrations and
 * deletes the layer with its card. The weak pointer to the layer guards the methods that can run
 * around that deletion.
 */
#include "app/shell/TextAlertView.h"

#include "app/screenkit/MainWindow.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBlue(16, 123, 229);
constexpr double kCornerRadius = 5;

// Measures with the same font and word wrap that makeLabel gives the labels; if the two differed,
// text would be cut or leave a gap. The 100000 is only a height bound, so the width alone decides
// the wrapping.
int wrappedHeight(const QString &text, int width)
{
    const QFontMetrics metrics(systemFontOfSize(15));
    return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

QLabel *makeLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setFont(systemFontOfSize(15));
    label->setWordWrap(true);
    // Texts come from outside, so any tags in them are shown as characters instead of being
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TextAlertView *TextAlertView::initWithTitle(const QString &title, const QString &content, QWidget *window)
{
    if (title.isEmpty() && content.isEmpty())
        return nullptr;
    if (!window)
        window = MainWindow::instance();
    if (!window)
        return nullptr;
    auto *back = new QWidget(window);
    back->setObjectName(QStringLiteral("TextAlertBackWindow"));
    back->setAutoFillBackground(true);
    QPalette dim = back->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 77));
    back->setPalette(dim);
    back->setGeometry(window->rect());
    back->hide();
    auto *alert = new TextAlertView(title, content, back);
    // One alert at a time: this one waits while another is up, and a notice
    // that is up or waiting already is not asked again.
    const QString key = title + QLatin1Char('\n') + content;
    // The callback may run now or later. It must call rotate itself, because the constructor sizes
    // the card but never places it. It captures plain pointers, so layer and card have to outlive
    // the wait.
    const bool taken = ModalGate::request(back, key, [back, alert, key] {
        InputGuard::addLayer(back, { alert });
        back->show();
        back->raise();
        alert->rotate();
        ModalGate::open(back, key);
        ModalGate::bindKeys(
            alert, [alert] { alert->disappearView(); }, [alert] { alert->disappearView(); });
    });
    if (!taken) {
        // The card is the layer's child, so this one delete frees both, and the card's event
        // filter goes with it.
        delete back;
        return nullptr;
    }
    return alert;
}

TextAlertView::TextAlertView(const QString &title, const QString &content, QWidget *backWindow)
    : QWidget(backWindow), backWindow_(backWindow)
{
    setObjectName(QStringLiteral("TextAlertView"));
    // Labels centre their text vertically, so the extra height becomes padding: 10 points above
    // and below a title, 20 around a message. With an 18-point title and a 36-point message the
    // band is 38 high, the message 76, the button starts at 114 and the card is 154 high.
    const int t = wrappedHeight(title, kWidth) + 20;
    // The message is wrapped at its label's width, inside the card's margins.
    const int c = wrappedHeight(content, kWidth - 20) + 40;
    int top = 0;
    if (!title.isEmpty()) {
        titleLabel_ = makeLabel(this, title);
        titleLabel_->setObjectName(QStringLiteral("titleLabel"));
        titleLabel_->setAlignment(Qt::AlignCenter);
        titleLabel_->setAutoFillBackground(true);
        QPalette p = titleLabel_->palette();
        p.setColor(QPalette::Window, kBlue);
        p.setColor(QPalette::WindowText, Qt::white);
        titleLabel_->setPalette(p);
        titleLabel_->setGeometry(0, 0, kWidth, t);
        top = t;
    }
    if (!content.isEmpty()) {
        contentLabel_ = makeLabel(this, content);
        contentLabel_->setObjectName(QStringLiteral("contentLabel"));
        contentLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette p = contentLabel_->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        contentLabel_->setPalette(p);
        contentLabel_->setGeometry(10, top, kWidth - 20, c);
        top += c;
    }
    sureButton_ = new UIButton(this);
    sureButton_->setObjectName(QStringLiteral("sureButton"));
    sureButton_->setTitle(L("lblOK"));
    sureButton_->titleLabel()->setFont(systemFontOfSize(15));
    sureButton_->setTitleColor(kBlue);
    sureButton_->setGeometry(0, top, kWidth, kButtonHeight);
    connect(sureButton_, &QAbstractButton::clicked, this, &TextAlertView::disappearView);
    // The grey line parts the message from the button.
    if (contentLabel_) {
        // Made after the button, so it stacks above it and stays visible on the button's top edge.
        line_ = new QWidget(this);
        line_->setObjectName(QStringLiteral("line"));
        line_->setAutoFillBackground(true);
        QPalette p = line_->palette();
        p.setColor(QPalette::Window, Qt::lightGray);
        line_->setPalette(p);
        line_->setGeometry(0, top, kWidth, 1);
    }
    resize(kWidth, top + kButtonHeight);
    backWindow->parentWidget()->installEventFilter(this);
    // The layer is still hidden, so this only marks the card to appear together with it.
    show();
}

void TextAlertView::disappearView()
{
    if (!backWindow_)
        return;
    backWindow_->hide();
    InputGuard::removeLayer(backWindow_);
    ModalGate::close(backWindow_);
    // Deletion is deferred because this can run inside the clicked signal of a button that the
    // layer owns.
    backWindow_->deleteLater();
}

// The layer is resized first, since the card is centred in it: a 400 x 300 window puts a 250 x 120
// card at (75, 90).
void TextAlertView::rotate()
{
    if (!backWindow_)
        return;
    if (QWidget *window = backWindow_->parentWidget())
        backWindow_->setGeometry(window->rect());
    move((backWindow_->width() - width()) / 2, (backWindow_->height() - height()) / 2);
}

bool TextAlertView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && backWindow_ && watched == backWindow_->parentWidget())
        rotate();
    // The event is passed on, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TextAlertView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The radius must equal the one of the mask in resizeEvent, or the corners would not line up.
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
}

void TextAlertView::resizeEvent(QResizeEvent *)
{
    // The children (the title's band) are clipped to the rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
