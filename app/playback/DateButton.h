// A row of the cloud recording search form: a light-grey label on the left
// (0.4 of the row) and a button on the right whose title shows a day or a
// time of day; tapping the button opens the screen's picker. White with a
// light-grey 1-point border and rounded corners. Main thread only.
#pragma once

#include <QWidget>

class UIButton;
class UILabel;

// Paints the form rows' look over the whole view: white, a light-grey
// 1-point border, corners rounded by 5 (the record-type box shares it).
void paintFormRow(QWidget *view);

class DateButton : public QWidget {
    Q_OBJECT

public:
    static DateButton *dateButtonWithTitle(const QString &title, const QString &content, QWidget *parent = nullptr);
    explicit DateButton(QWidget *parent = nullptr);

    void setContent(const QString &content);
    QString content() const;
    // The inner button, whose clicks the screen connects.
    UIButton *button() const { return button_; }
    UILabel *titleLabel() const { return titleLabel_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    UILabel *titleLabel_ = nullptr; // owned (child)
    UIButton *button_ = nullptr; // owned (child)
};
