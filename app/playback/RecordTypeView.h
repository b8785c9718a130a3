// The record-type box of the cloud recording search: a light-grey title and
// a type button in one row (status 0, collapsed), and, when expanded
// (status 1), a second row with three check-box choices: all (0),
// automatic (1) and alarm (3, not 2). Choosing applies the choice to the
// type button and the ticks, collapses the box and calls the end block with
// the value; the box's own `type` stays as made.
//
// The type button does nothing: the search asks for all recordings, so the
// box stays collapsed and its begin block is never called. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

class UIButton;
class UILabel;

class RecordTypeView : public QWidget {
    Q_OBJECT

public:
    using BeginBlock = std::function<void()>;
    using EndBlock = std::function<void(unsigned type)>;

    static RecordTypeView *recordTypeViewWithBeginBlock(BeginBlock beginBlock, EndBlock endBlock,
        QWidget *parent = nullptr);
    explicit RecordTypeView(QWidget *parent = nullptr);

    // 0, 1 or 3: the type button's title and the tick follow; other values
    // change neither. Then the box collapses and the end block is called.
    void recordTypeDidChanged(unsigned type);
    void recordTypeButtonPressed();
    void recordTypeSelectButtonPressed(QObject *sender);

    unsigned status() const { return status_; }
    void setStatus(unsigned status);
    unsigned type() const { return type_; }
    UILabel *titleLabel() const { return titleLabel_; }
    UIButton *recordTypeButton() const { return recordTypeButton_; }
    UIButton *recordTypeAllButton() const { return recordTypeAllButton_; }
    UIButton *recordTypeAutoButton() const { return recordTypeAutoButton_; }
    UIButton *recordTypeAlarmButton() const { return recordTypeAlarmButton_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutSubviews();

    unsigned status_ = 0;
    unsigned type_ = 0;
    BeginBlock beginBlock_;
    EndBlock endBlock_;
    UILabel *titleLabel_ = nullptr; // owned (children)
    UIButton *recordTypeButton_ = nullptr;
    UIButton *recordTypeAllButton_ = nullptr;
    UIButton *recordTypeAutoButton_ = nullptr;
    UIButton *recordTypeAlarmButton_ = nullptr;
};
