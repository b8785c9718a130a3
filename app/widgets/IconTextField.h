// A one-line text field with a view fixed at its left (an icon, a spacer)
// and one at its right (the password show/hide switch): the text runs
// between them. Each side view keeps its own size and is centred
// vertically, as the toolkit places a field's left and right views; the
// text starts at the left view's width. Made by ViewFactory; owned by its
// Qt parent; main thread only.
#pragma once

#include <QLineEdit>

class IconTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit IconTextField(QWidget *parent = nullptr);

    // The field takes ownership; a null view clears the side.
    void setLeftView(QWidget *view);
    QWidget *leftView() const { return leftView_; }
    void setRightView(QWidget *view);
    QWidget *rightView() const { return rightView_; }
    // Where the text begins, in points from the field's left edge.
    int textStart() const { return textMargins().left(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSideViews();

    QWidget *leftView_ = nullptr; // owned (child)
    QWidget *rightView_ = nullptr; // owned (child)
};
