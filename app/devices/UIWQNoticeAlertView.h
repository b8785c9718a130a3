// The device list's notice dialog (used for the default-password notice): a
// dimmed background over the host, a 250 x 200 point box with a red title,
// a message, a check box that no operation shows, and OK and cancel
// buttons. OK and cancel close the dialog first and then run their block;
// the check box runs its block and leaves the dialog up.
//
// The owner makes one dialog and reuses it. show() puts it over the view of
// the topmost screen (a child of that view from then on, so it goes with
// it); dismiss() and the two answers hide it. While it is up nothing under
// it takes input, the keyboard included. Main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>

class QLabel;
class UIButton;
class UIImageView;
class UIWQImageButton;

class UIWQNoticeAlertView : public QWidget {
    Q_OBJECT

public:
    using Block = std::function<void()>;

    explicit UIWQNoticeAlertView(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setContent(const QString &content);
    void setTextOK(const QString &ok, const QString &cancel, const QString &check);
    // Stores the state. The box pictures the opposite of the stored state:
    // YES shows "net_uncheck.png", NO "net_checked.png".
    void setIsCheck(bool check);
    bool isCheck() const { return bIsCheck_; }

    void setOkBlock(Block block) { okBlock_ = std::move(block); }
    void setCancelBlock(Block block) { cancelBlock_ = std::move(block); }
    void setCheckBlock(Block block) { checkBlock_ = std::move(block); }

    // Over the topmost screen's view, covering it.
    void show();
    // Over the given view, covering it.
    void showIn(QWidget *host);
    // Hides the dialog when it is up.
    void dismiss();

    // Button actions.
    void onOKClick();
    void onCancelClick();
    void onCheckClick();

    // Parts, for the list and for tests.
    QLabel *lblTitle() const { return lblTitle_; }
    QLabel *lblContent() const { return lblContent_; }
    UIWQImageButton *ibtnCheck() const { return ibtnCheck_; }
    UIButton *btnOK() const { return btnOK_; }
    UIButton *btnCancel() const { return btnCancel_; }
    QWidget *vContainerView() const { return vContainerView_; }
    // The box's frame in the dialog, points.
    QRectF containerFrame() const;

    // The line colour of the separators and the box border.
    static QColor lineColor();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();

    bool bIsCheck_ = false;
    Block okBlock_;
    Block cancelBlock_;
    Block checkBlock_;
    QWidget *ivViewBg_; // owned (child)
    QWidget *vContainerView_; // owned (child)
    QWidget *ivContainerBg_; // owned (child of the box)
    QLabel *lblTitle_;
    QLabel *lblContent_;
    QWidget *vLine1_;
    QWidget *vLine2_;
    UIWQImageButton *ibtnCheck_;
    UIButton *btnOK_;
    UIButton *btnCancel_;
};
