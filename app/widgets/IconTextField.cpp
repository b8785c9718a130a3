// Text field with side views; see IconTextField.h.
#include "app/widgets/IconTextField.h"

IconTextField::IconTextField(QWidget *parent)
    : QLineEdit(parent)
{
}

void IconTextField::setLeftView(QWidget *view)
{
    if (leftView_ && leftView_ != view)
        leftView_->deleteLater();
    leftView_ = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    placeSideViews();
}

void IconTextField::setRightView(QWidget *view)
{
    if (rightView_ && rightView_ != view)
        rightView_->deleteLater();
    rightView_ = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    placeSideViews();
}

void IconTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeSideViews();
}

void IconTextField::placeSideViews()
{
    int left = 0;
    int right = 0;
    if (leftView_) {
        leftView_->move(0, (height() - leftView_->height()) / 2);
        left = leftView_->width();
    }
    if (rightView_) {
        rightView_->move(width() - rightView_->width(), (height() - rightView_->height()) / 2);
        right = rightView_->width();
    }
    setTextMargins(left, 0, right, 0);
}
