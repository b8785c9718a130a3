/*
 * Turns a drag of the mouse over a 3 by 3 grid of nodes into a string of node digits, and shows
 * the verdict on it in colour. The touch layer hit-tests the nodes by their rectangles and on
 * release passes the string to the screen, which relays it to the delegate set from outside. The
 * answer comes back through onSucceed() or onFail(), which recolour the nodes entered; they stay
 * lit until setClear() or the next press. The layer reads node rectangles as its own coordinates,
 * so it must have the same geometry as the widget that holds the nodes.
 */
#include "app/widgets/GesturePasswordView.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/ViewLayout.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

const QColor kStateBlue(2, 174, 240);
const QColor kStateRed(208, 36, 36);
const QColor kTitleBlue = QColor::fromRgbF(0.267f, 0.476f, 0.892f);
constexpr int kArea = 320;
constexpr int kNode = 70;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The loader looks pictures up by base name, so "logo" and "gesture_pwd_bg.png" are both valid
// here, with or without an extension.
UIImageView *picture(QWidget *parent, const char *name)
{
    auto *view = new UIImageView(parent);
    view->setImage(ImageLoader::imageNamed(QString::fromLatin1(name)));
    view->setProperty("wqImageName", QString::fromLatin1(name));
    return view;
}

} // namespace

// --- GesturePasswordButton ---------------------------------------------------

GesturePasswordButton::GesturePasswordButton(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GesturePasswordButton::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void GesturePasswordButton::setSuccess(bool success)
{
    success_ = success;
    update();
}

void GesturePasswordButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // For a 70 x 70 node the dot is 17.5 across with its corner at (27.25, 26.25). The ring runs
    // from 2 to 69, so its 2 pixel pen reaches from 1 to 70 and is not clipped at the widget's
    // edge.
    const QRectF dot(w / 2 - w / 8 + 1, h / 2 - h / 8, w / 4, h / 4);
    const QRectF ring(2, 2, w - 3, h - 3);
    if (!selected_) {
        p.setPen(QPen(QColor::fromRgbF(0.247f, 0.476f, 0.896f), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kStateBlue, 0.8));
        p.drawEllipse(dot);
        return;
    }
    const QColor state = success_ ? kStateBlue : kStateRed;
    // The translucent tint goes down first; the outline and the dot are painted over it so that
    // they keep their full colour.
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(success_ ? QColor(30, 175, 235) : kStateRed, 0.3));
    p.drawEllipse(ring);
    p.setPen(QPen(state, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(state);
    p.drawEllipse(dot);
}

// --- TentacleView --------------------------------------------------------------

TentacleView::TentacleView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TentacleView"));
    setAttribute(Qt::WA_TranslucentBackground);
}

// Also ends a drag in progress: with tracking_ off, further moves and the release are ignored and
// no pattern is reported until a new press.
void TentacleView::setClear()
{
    entered_.clear();
    touched_.clear();
    tracking_ = false;
    success_ = true;
    for (GesturePasswordButton *b : buttonArray_) {
        b->setSuccess(true);
        b->setSelected(false);
    }
    update();
}

// Recolours the entered nodes but keeps them selected and leaves entered_ as it is, so the pattern
// stays visible in its new colour. A failure during a drag also removes the line to the pointer,
// which is drawn only while success_ holds.
void TentacleView::markEntered(bool success)
{
    for (int i : entered_)
        buttonArray_[size_t(i)]->setSuccess(success);
    success_ = success;
    update();
}

void TentacleView::onSucceed()
{
    markEntered(true);
}

void TentacleView::onFail()
{
    markEntered(false);
}

// The press itself enters no node, even when it lands on one; nodes are taken on moves. A press
// and release with no move between them therefore leaves the pattern empty.
void TentacleView::touchBegan(QPointF point)
{
    setClear();
    // Has to follow setClear(), which turns tracking off.
    tracking_ = true;
    lineEnd_ = point;
    update();
}

void TentacleView::touchMoved(QPointF point)
{
    if (!tracking_)
        return;
    // The whole square of a node counts, not just its ring: node 4 covers x 123 to 192 and y 106
    // to 175, so (130, 110) enters it although that point lies outside the circle.
    for (size_t i = 0; i < buttonArray_.size(); ++i) {
        if (!buttonArray_[i]->geometry().contains(point.toPoint()))
            continue;
        // The set tells whether the node is new and the vector keeps the order: crossing 0, 4 and
        // 0 again gives 0, 4.
        if (touched_.insert(int(i)).second) {
            buttonArray_[i]->setSelected(true);
            entered_.push_back(int(i));
        }
        break;
    }
    lineEnd_ = point;
    update();
}

void TentacleView::touchEnded()
{
    if (!tracking_)
        return;
    // Tracking ends before the delegate is called, while entered_ is kept so that the delegate can
    // answer with onSucceed() or onFail(). The string is built first, so the delegate may also
    // call setClear().
    tracking_ = false;
    QString pattern;
    for (int i : entered_)
        pattern += QChar(u'0' + i);
    // A click that crossed no node draws nothing; it is not a guess.
    if (!pattern.isEmpty() && delegate_)
        delegate_->gesturePasswordResult(pattern);
    update();
}

QColor TentacleView::lineColour() const
{
    return withAlpha(success_ ? kStateBlue : kStateRed, 0.7);
}

void TentacleView::paintEvent(QPaintEvent *)
{
    if (entered_.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lineColour(), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each node is joined to the next one; the last has no successor and gets the line to the
    // pointer instead, if a drag is still going on. Three nodes give two fixed lines and that
    // loose end.
    for (size_t k = 0; k < entered_.size(); ++k) {
        const QPointF from = QRectF(buttonArray_[size_t(entered_[k])]->geometry()).center();
        if (k + 1 < entered_.size())
            p.drawLine(from, QRectF(buttonArray_[size_t(entered_[k + 1])]->geometry()).center());
        else if (success_ && tracking_)
            p.drawLine(from, lineEnd_);
    }
}

void TentacleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchBegan(event->position());
}

void TentacleView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        touchMoved(event->position());
}

void TentacleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchEnded();
}

// --- GesturePasswordView -------------------------------------------------------

GesturePasswordView::GesturePasswordView(QWidget *parent)
    : QWidget(parent)
    , ivViewBG_(picture(this, "gesture_pwd_bg.png"))
    , ivFace_(picture(this, "logo"))
    , nodeArea_(new QWidget(this))
    , tentacleView_(nullptr)
    , state_(new QLabel(this))
    , btnCancel_(new QPushButton(this))
    , ivLockView_(nullptr)
{
    setObjectName(QStringLiteral("GesturePasswordView"));
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#GesturePasswordView { background: white; }"));
    ivViewBG_->setObjectName(QStringLiteral("ivViewBG"));
    ivFace_->setObjectName(QStringLiteral("ivFace"));
    ivFace_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    for (int i = 0; i < 9; ++i) {
        auto *node = new GesturePasswordButton(nodeArea_);
        node->setObjectName(QStringLiteral("GesturePasswordButton%1").arg(i));
        // Columns start at 17, 123 and 229, rows at 0, 106 and 212; the 36 pixels between
        // neighbours belong to no node.
        node->setGeometry((i % 3) * 106 + 17, (i / 3) * 106, kNode, kNode);
        nodes_.push_back(node);
    }
    // Created after nodeArea_, its sibling, so it is stacked above the nodes and gets the mouse
    // events over them.
    tentacleView_ = new TentacleView(this);
    tentacleView_->setButtonArray(nodes_);
    // The delegate base is private, so this conversion works only inside the class; outside code
    // cannot pass the screen off as a delegate.
    tentacleView_->setDelegate(this);

    state_->setObjectName(QStringLiteral("GesturePasswordTitle"));
    state_->setAlignment(Qt::AlignCenter);
    QFont f = state_->font();
    f.setPixelSize(18);
    state_->setFont(f);

    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setText(L("btnCancel"));
    QFont buttonFont = btnCancel_->font();
    buttonFont.setPixelSize(17);
    btnCancel_->setFont(buttonFont);
    btnCancel_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 2px solid %1; border-radius: 5px; background: transparent; }"
                       "QPushButton:pressed { color: gray; border-color: gray; }")
            .arg(kTitleBlue.name()));
    connect(btnCancel_, &QPushButton::clicked, this, [this] { cancelView(); });

    ivLockView_ = picture(this, "icon_lock.png");
    ivLockView_->setObjectName(QStringLiteral("ivLockView"));
    ivLockView_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    ivLockView_->hide();
    // Both calls use ivLockView_, so they come after it is made. This one also gives the title its
    // first colour.
    setInputEnable(true);
    layoutViews();
}

QWidget *GesturePasswordView::lockIcon() const
{
    return ivLockView_;
}

// The index must be 0 to 8; it is not checked. Node 0 has its centre at (51, 34) in nodeArea_, as
// whole pixels, and the area's position is added to that.
QPoint GesturePasswordView::nodeCentre(int node) const
{
    return nodes_[size_t(node)]->geometry().center() + nodeArea_->pos();
}

void GesturePasswordView::resizeEvent(QResizeEvent *)
{
    layoutViews();
}

// Places everything from the view's current size, apart from the short-screen choice, which
// depends on the height of the screen. In a 320 x 568 view on a screen at least that high, the
// face is at y 24, the title at 84, the nodes at 124 and the button at 518.
void GesturePasswordView::layoutViews()
{
    const int W = width(), H = height();
    const bool shortScreen = ViewLayout::screenheight() < 568;
    ivViewBG_->setGeometry(rect());
    ivFace_->setGeometry((W - 60) / 2, H / 2 - (shortScreen ? 230 : 260), 60, 60);
    nodeArea_->setGeometry((W - kArea) / 2, (H - kArea) / 2, kArea, kArea);
    tentacleView_->setGeometry(nodeArea_->geometry());
    // Placed before the title, whose short-screen position is taken from the button's new y.
    btnCancel_->setGeometry((W - 120) / 2, H - 50, 120, 40);
    state_->setGeometry(0, shortScreen ? btnCancel_->y() - 60 - 30 : H / 2 - 200, W, 30);
    const int lock = kArea / 2;
    ivLockView_->setGeometry(
        nodeArea_->x() + (kArea - lock) / 2, nodeArea_->y() + (kArea - lock) / 2, lock, lock);
}

void GesturePasswordView::setTitle(const QString &title)
{
    // The text shrinks to fit the line rather than being cut.
    QFont f = state_->font();
    // Starting from 18 on each call lets a short title regain the full size after a long one. At 9
    // the shrinking stops, whatever the width.
    f.setPixelSize(18);
    while (f.pixelSize() > 9 && QFontMetrics(f).horizontalAdvance(title) > std::max(1, width()))
        f.setPixelSize(f.pixelSize() - 1);
    state_->setFont(f);
    state_->setText(title);
}

QString GesturePasswordView::title() const
{
    return state_->text();
}

void GesturePasswordView::setInputEnable(bool enable)
{
    // The attribute and the enabled state change together, since inputEnabled() reads only the
    // latter.
    tentacleView_->setAttribute(Qt::WA_TransparentForMouseEvents, !enable);
    tentacleView_->setEnabled(enable);
    state_->setStyleSheet(QStringLiteral("color: %1;").arg(enable ? kTitleBlue.name() : QStringLiteral("#ff0000")));
    ivLockView_->setVisible(!enable);
    if (!enable)
        ivLockView_->raise();
}

bool GesturePasswordView::inputEnabled() const
{
    return tentacleView_->isEnabled();
}

void GesturePasswordView::setClear()
{
    tentacleView_->setClear();
}

void GesturePasswordView::onSucceed()
{
    tentacleView_->onSucceed();
}

void GesturePasswordView::onFail()
{
    tentacleView_->onFail();
}

void GesturePasswordView::cancelView()
{
    if (delegate_)
        delegate_->cancelView();
}

// The layer reports here and not to the outside delegate, so that delegate can be set, changed or
// left null without touching the layer.
void GesturePasswordView::gesturePasswordResult(const QString &password)
{
    if (delegate_)
        delegate_->gesturePasswordResult(password);
}
