// Wrapping flow layout; see DivLayoutView.h.
#include "app/widgets/DivLayoutView.h"

#include "app/widgets/ViewStyle.h"

#include <algorithm>

using namespace ViewStyle;

DivLayoutView::DivLayoutView(QWidget *parent)
    : QWidget(parent)
{
    setUp();
}

void DivLayoutView::setUp()
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void DivLayoutView::clearSubView()
{
    // Takes in every direct child, the hidden anchor and widgets added by other means included;
    // deeper widgets go with their parents.
    const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
    viewsArray_.clear();
}

bool DivLayoutView::isNeedLineBreak(const QWidget *view1, QWidget *view2) const
{
    // Moves view2 even though the method is const, and setViews() relies on it: without a break
    // the view already has its left edge and needs only its top.
    style_rightFromView(view2, view1, marginRight_);
    return style_RightX(view2) > style_Width(this);
}

void DivLayoutView::setViews(const QList<QWidget *> &views, float marginRight, float marginTop, float paddingLeft)
{
    // The caller's views are kept: take them out before the old ones go.
    for (QWidget *v : views)
        if (v && v->parentWidget() == this)
            v->setParent(nullptr);
    clearSubView();
    marginRight_ = marginRight;
    marginTop_ = marginTop;

    auto *anchor = new QWidget(this);
    anchor->setGeometry(0, 0, 0, 0);
    // Shifted back by one gap so that a view placed one gap to its right lands on the padding:
    // padding 10 and gap 8 put the anchor at 2 and the view at 10. Each wrapped line starts from
    // it again.
    style_setLeft(anchor, paddingLeft - marginRight);
    anchor->hide();
    finalMaxBottomY_ = 0;
    viewsArray_ = { anchor };
    for (QWidget *v : views) {
        if (!v)
            continue;
        v->setParent(this);
        v->show();
        viewsArray_.append(v);
    }
    for (qsizetype i = 1; i < viewsArray_.size(); ++i) {
        QWidget *previous = viewsArray_[i - 1];
        QWidget *view = viewsArray_[i];
        if (isNeedLineBreak(previous, view)) {
            style_bottomFromView(view, previous, marginTop_);
            style_rightFromView(view, anchor, marginRight_);
        } else {
            style_setTop(view, style_TopY(previous));
        }
        // The last view need not be the lowest: heights 40 and 20 on a line at the top give 40.
        finalMaxBottomY_ = std::max(finalMaxBottomY_, style_BottomY(view));
    }
    resizeSubViewFrame();
}

void DivLayoutView::resizeSubViewFrame()
{
    style_setHeight(this, viewsArray_.size() > 1 ? finalMaxBottomY_ : 0.0f);
}
