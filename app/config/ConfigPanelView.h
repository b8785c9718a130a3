// The frame every settings panel of the configuration screen shares: the
// blue tool bar of the menu's size with the back button at its left (x 5, a
// square of the bar's height) and the panel's title, over the grey panel
// area. The screen gives the panel its area, titles it with the panel's key
// and the device, and connects the back button to its return to the menu.
// Owned by the configuration screen; main thread only.
#pragma once

#include <QWidget>

class UIButton;
class UILabel;

class ConfigPanelView : public QWidget {
    Q_OBJECT

public:
    // objectName names the panel view ("networkConfigView"), backName its
    // back button ("btnNetBack"); titleKey is the panel's title key.
    ConfigPanelView(const QString &objectName, const char *titleKey, const QString &backName,
        QWidget *parent = nullptr);

    const char *titleKey() const { return titleKey_; }
    QWidget *toolBar() const { return toolBar_; }
    UIButton *backButton() const { return back_; }
    UILabel *lblTitle() const { return title_; }

    // Lays the tool bar out at the top, barHeight high.
    void layoutToolBar(double barHeight);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const char *titleKey_;
    QWidget *toolBar_; // owned (child)
    UILabel *title_; // owned (child of the bar)
    UIButton *back_; // owned (child of the bar)
    double barHeight_ = 44;
};
