// A small panel, centred on the screen, that asks for a date or a time: a
// title bar in the accent colour, a wheel date picker, and cancel and
// confirm buttons that each hand the chosen date to a block and close the
// panel. The caller lays the panel on a background view of its own and
// removes that view in both blocks. Frames are points with their fractions
// (the 0.5-point lines between the parts); the parts sit at whole pixels
// inside them, so each line stays at least a pixel wide.
// Owned by its Qt parent until a button closes it; main thread only.
#pragma once

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class UIButton;
class UIDatePicker;
class UILabel;

class DatePickerView : public QWidget {
    Q_OBJECT

public:
    using Block = std::function<void(const QDateTime &date)>;

    static constexpr double kPanelHeight = 257; // points
    static constexpr double kTitleHeight = 44; // points
    static constexpr double kButtonHeight = 50; // points

    // type 0: date only; 1: time only; any other: date and time. Sized and
    // centred on the main screen; either block may be empty.
    static DatePickerView *datePickerViewWithTitle(
        const QString &title, unsigned type, const QDateTime &date, Block cancelBlock, Block confirmBlock);
    // The panel's frame on a screen of that size.
    static QRectF panelFrame(QSizeF screen);

    explicit DatePickerView(const QRectF &frame = QRectF(), QWidget *parent = nullptr);

    // Places the panel at the frame (points) and lays it out.
    void setFrame(const QRectF &frame);
    QRectF frameF() const { return frame_; }
    // Lays the parts out in the current size.
    void layoutSubviews();

    void setMinimumDate(const QDateTime &minimumDate, const QDateTime &maximumDate);
    void setCancelbuttonTitle(const QString &title);
    void setConfirmButtonTitle(const QString &title);

    // Button actions: the block with the picker's date, then the panel
    // leaves its parent and is deleted.
    void cancelButtonPressed();
    void confirmButtonPressed();

    UILabel *titleLabel() const { return titleLabel_; }
    UIDatePicker *datePicker() const { return datePicker_; }
    UIButton *cancelButton() const { return cancelButton_; }
    UIButton *confirmButton() const { return confirmButton_; }
    const Block &cancelBlock() const { return cancelBlock_; }
    void setCancelBlock(Block block) { cancelBlock_ = std::move(block); }
    const Block &confirmBlock() const { return confirmBlock_; }
    void setConfirmBlock(Block block) { confirmBlock_ = std::move(block); }

    // The parts' frames in points inside the panel.
    QRectF titleFrame() const { return titleFrame_; }
    QRectF pickerFrame() const { return pickerFrame_; }
    QRectF cancelFrame() const { return cancelFrame_; }
    QRectF confirmFrame() const { return confirmFrame_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(const Block &block);

    UILabel *titleLabel_ = nullptr; // owned (child)
    UIDatePicker *datePicker_ = nullptr; // owned (child)
    UIButton *cancelButton_ = nullptr; // owned (child)
    UIButton *confirmButton_ = nullptr; // owned (child)
    Block cancelBlock_;
    Block confirmBlock_;
    QRectF frame_; // points, parent coordinates
    QRectF titleFrame_; // points, panel coordinates
    QRectF pickerFrame_;
    QRectF cancelFrame_;
    QRectF confirmFrame_;
    bool finished_ = false; // a button has closed the panel
};
