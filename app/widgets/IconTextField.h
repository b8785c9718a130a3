// A one-line text field with a view fixed at its left (an icon, a spacer)
// and one at its right (the password show/hide switch): the text runs
// between them. Each side view keeps its own size and is centred
// vertically, as the toolkit places a field's left and right views; the
// text starts at the left view's width.
//
// The field draws its own blinking cursor in its tint colour: the line
// edit's built-in cursor always takes the text's colour. Made by
// ViewFactory; owned by its Qt parent; main thread only.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QTimer>

class IconTextField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kCursorWidth = 2; // points

    explicit IconTextField(QWidget *parent = nullptr);

    // The field takes ownership; a null view clears the side.
    void setLeftView(QWidget *view);
    QWidget *leftView() const { return leftView_; }
    void setRightView(QWidget *view);
    QWidget *rightView() const { return rightView_; }
    // Where the text begins, in points from the field's left edge.
    int textStart() const { return textMargins().left(); }

    // The cursor's colour (black until set).
    void setTintColor(const QColor &color);
    QColor tintColor() const { return tintColor_; }
    // Whether the cursor is drawn now (focused, editable, in its shown
    // half of the blink), and where.
    bool cursorShown() const;
    QRect cursorBar() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void placeSideViews();
    void restartBlink(); // shown at once, after any move or edit

    QWidget *leftView_ = nullptr; // owned (child)
    QWidget *rightView_ = nullptr; // owned (child)
    QColor tintColor_ { Qt::black };
    QTimer blink_;
    bool blinkOn_ = true; // the shown half of the blink
};
