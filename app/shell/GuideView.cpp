/*
 * Darkens a view except for one control, points an arrow at it with a tip, and moves to the next
 * control at each mouse release. The controls and tips are stored as two parallel lists; each step
 * takes one pair and layoutGuide() places the parts around the control. When a pair is missing,
 * the guide detaches and deletes itself. The step number is shared by the whole program, so one
 * guide should run at a time. The GuideViewController functions show a guide once per key and
 * application version and connect it to the main tab screen.
 */
#include "app/shell/GuideView.h"

#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/shell/MainTabViewController.h"
#include "app/widgets/ImageCategories.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/UserDefaults.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

// -1 stands before the first step, since showInView() counts up first. After the end it keeps the
// number that found no pair: 1 for a guide with one control.
int g_step = -1;

// The 0.5 rounds to the nearest step: an alpha of 0.5 would give 128 instead of 127.
const QColor kDark(0, 0, 0, int(GuideView::kDarkAlpha * 255 + 0.5));

QWidget *darkView(QWidget *parent, const char *name)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, kDark);
    view->setPalette(p);
    return view;
}

// The picture "whiteMask" in the guide's dark colour, through the picture's
// own alpha: where it is transparent the control shows through.
class MaskImageView : public QWidget {
public:
    explicit MaskImageView(QWidget *parent)
        : QWidget(parent), mask_(ImageCategories::maskImage(ImageLoader::imageNamed("whiteMask"), kDark))
    {
        setObjectName(QStringLiteral("btnMaskView"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Stretched to the control's size. Without the picture nothing is painted and the control
        // stays undimmed.
        if (!mask_.isNull())
            QPainter(this).drawImage(QRectF(rect()), mask_);
    }

private:
    QImage mask_;
};

} // namespace

GuideView::GuideView(QWidget *parent)
    : QWidget(parent)
    , topMaskView_(darkView(this, "topMaskView"))
    , bottomMaskView_(darkView(this, "bottomMaskView"))
    , leftMaskView_(darkView(this, "leftMaskView"))
    , rightMaskView_(darkView(this, "rightMaskView"))
    , btnMaskView_(new MaskImageView(this))
    , arrwoView_(new UIImageView(this))
    , tipsLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("GuideView"));
    arrwoView_->setObjectName(QStringLiteral("arrwoView"));
    tipsLabel_->setObjectName(QStringLiteral("tipsLabel"));
    tipsLabel_->setFont(systemFontOfSize(25));
    tipsLabel_->setWordWrap(true);
    tipsLabel_->setAlignment(Qt::AlignCenter);
    tipsLabel_->setTextFormat(Qt::PlainText);
    QPalette p = tipsLabel_->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    tipsLabel_->setPalette(p);
    // Runs after all the children exist, so that none is missed: a release over a dark view or the
    // tip then belongs to the guide and reaches mouseReleaseEvent().
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

int GuideView::step()
{
    return g_step;
}

// A centre exactly in the middle counts as right and lower. In a 400 by 800 guide, the centre
// (340, 120) is right and upper.
GuideView::Placement GuideView::placementFor(const QPointF &centre, const QSizeF &guideSize)
{
    return { centre.x() >= guideSize.width() / 2, centre.y() >= guideSize.height() / 2 };
}

void GuideView::showInView(QWidget *view, const QList<QWidget *> &masks, const QStringList &tips)
{
    g_step = -1;
    tempBtnArray_.clear();
    for (QWidget *w : masks)
        tempBtnArray_.append(w);
    tempLabelArray_ = tips;
    setParent(view);
    setGeometry(view->rect());
    // Keys too: a focused control under the guide must not take them.
    InputGuard::addLayer(this);
    showInView();
    // With no usable first pair, showInView() has already removed the parent and scheduled the
    // deletion, and show() would open a separate window. Otherwise show() is needed because
    // setParent() hides a widget.
    if (parentWidget()) {
        show();
        raise();
    }
}

void GuideView::showInView()
{
    ++g_step;
    // A null control ends the whole guide and is not skipped: with the second of three null, only
    // the first is shown.
    if (g_step >= tempBtnArray_.size() || g_step >= tempLabelArray_.size() || !tempBtnArray_[g_step]) {
        hide();
        setParent(nullptr);
        // Deferred, because this call may come from the guide's own mouseReleaseEvent().
        deleteLater();
        return;
    }
    maskBtn_ = tempBtnArray_[g_step];
    tipsLabel_->setText(tempLabelArray_[g_step]);
    // Called directly, since a new step does not change the guide's size and so brings no resize
    // event.
    layoutGuide();
    if (Presenter::animationsEnabled()) {
        auto *fade = new QGraphicsOpacityEffect(this);
        // The animation has no start value of its own and begins at this opacity.
        fade->setOpacity(0);
        setGraphicsEffect(fade);
        auto *animation = new QPropertyAnimation(fade, "opacity", this);
        animation->setDuration(200);
        animation->setEndValue(1.0);
        // Qt deletes the effect when it is replaced, so null both ends the fade and frees it.
        connect(animation, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void GuideView::mouseReleaseEvent(QMouseEvent *)
{
    showInView();
}

void GuideView::resizeEvent(QResizeEvent *)
{
    layoutGuide();
}

void GuideView::layoutGuide()
{
    if (!maskBtn_)
        return;
    // Where the control is on screen, whatever views hold it.
    const QPoint origin = mapFromGlobal(maskBtn_->mapToGlobal(QPoint(0, 0)));
    mark_ = QRect(origin, maskBtn_->size());
    const int w = width();
    const int h = height();
    // The four dark views and the mask cover the guide without overlap. For a control of 80 by 40
    // at (300, 100) in a 400 by 800 guide, the top is 100 high, the bottom starts at 140, the left
    // is 300 wide and the right 20. Negative sizes, from a control partly outside, become 0.
    btnMaskView_->setGeometry(mark_);
    topMaskView_->setGeometry(0, 0, w, std::max(0, mark_.top()));
    bottomMaskView_->setGeometry(0, mark_.top() + mark_.height(), w, std::max(0, h - mark_.top() - mark_.height()));
    leftMaskView_->setGeometry(0, mark_.top(), std::max(0, mark_.left()), mark_.height());
    rightMaskView_->setGeometry(mark_.left() + mark_.width(), mark_.top(),
        std::max(0, w - mark_.left() - mark_.width()), mark_.height());

    const QPointF centre = QRectF(mark_).center();
    const Placement at = placementFor(centre, QSizeF(size()));
    // White, like the tip, so that it stands out on the dark views.
    QImage arrow = ImageCategories::maskImage(ImageLoader::imageNamed("arrowUp"), Qt::white);
    // Pixels are turned into logical units: 80 pixels at ratio 2 count as 40. Without the picture,
    // 40 by 40 keeps the tip's place.
    const QSize arrowSize = arrow.isNull() ? QSize(40, 40) : (QSizeF(arrow.size()) / arrow.devicePixelRatio()).toSize();
    // The picture points up and to the right; it is turned towards the control.
    if (!arrow.isNull()) {
        const qreal ratio = arrow.devicePixelRatio();
        // A control at the upper right needs no turning, so that case has no branch.
        if (!at.rightHalf && !at.lowerHalf)
            arrow = arrow.mirrored(true, false);
        else if (at.rightHalf && at.lowerHalf)
            arrow = arrow.mirrored(false, true);
        else if (!at.rightHalf && at.lowerHalf)
            arrow = arrow.mirrored(true, true);
        arrow.setDevicePixelRatio(ratio);
    }
    arrwoView_->setImage(arrow);
    const int cx = int(centre.x());
    // The arrow lies on the side of the centre towards the guide's middle: with the centre at 340
    // and a width of 40 it starts at 300.
    const int arrowX = at.rightHalf ? cx - arrowSize.width() : cx;
    const int arrowY = at.lowerHalf ? mark_.top() - kArrowGap - arrowSize.height() : mark_.top() + mark_.height() + kArrowGap;
    arrwoView_->setGeometry(arrowX, arrowY, arrowSize.width(), arrowSize.height());

    const int labelWidth = std::max(0, w - 40);
    // Depends on the word wrap set in the constructor and on this step's text, which must be set
    // first.
    const int labelHeight = tipsLabel_->heightForWidth(labelWidth);
    const int labelY = at.lowerHalf ? arrowY - kTipGap - labelHeight : arrowY + arrowSize.height() + kTipGap;
    tipsLabel_->setGeometry((w - labelWidth) / 2, labelY, labelWidth, labelHeight);
}

namespace GuideViewController {

// The version is part of the key, so a new version shows the guide again: "tab" and "2.1" give
// "tab2.1".
std::string judgeKeyForVersion(const QString &judgeKey)
{
    return (judgeKey + MainTabViewController::shortVersionString()).toStdString();
}

GuideView *showInView(QWidget *view, const QList<QWidget *> &masks, const QStringList &tips, const QString &judgeKey)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const std::string key = judgeKeyForVersion(judgeKey);
    if (!view || defaults.boolForKey(key))
        return nullptr;
    // Marked before showing, so a guide left halfway does not come back. The returned guide
    // deletes itself after its last step, so callers must not delete it or rely on the pointer
    // later.
    defaults.setBool(key, true);
    auto *guide = new GuideView;
    guide->showInView(view, masks, tips);
    return guide;
}

void installAsMainTabGuide()
{
    MainTabViewController::setGuideHook([](QWidget *target, const QString &text, const QString &judgeKey) {
        QWidget *window = MainWindow::instance();
        if (!window && target)
            window = target->window();
        // Without a target nothing is shown and the key stays unset, so a later call can still
        // show the guide.
        if (target && window)
            showInView(window, { target }, { text }, judgeKey);
    });
}

} // namespace GuideViewController
