// A plain page standing in for a screen that is not built yet: the accent
// title bar with a title from the string tables, a line saying the screen
// comes later, and, when a close action is given, a back button that runs
// it. The main tab controller shows these for the playback and
// configuration tabs and presents them for the live view, the alarm
// messages, the configuration of a device, the add-device screens and the
// QR scanner.
//
// hintView() is the small "choose a device" hint a tab page shows for a
// moment after its tab is chosen (hidden at first). Main thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class UIButton;
class QLabel;
class UILabel;

class PlaceholderScreen : public QWidget {
    Q_OBJECT

public:
    // objectName names the screen it stands for ("PlayViewController").
    PlaceholderScreen(const QString &objectName, const char *titleKey, std::function<void()> onClose = {},
        QWidget *parent = nullptr);

    void setOnClose(std::function<void()> onClose);
    UIButton *backButton() const { return back_; }
    UILabel *hintView() const { return hint_; }
    // The title and the line as shown (the current language's texts).
    QString title() const;
    // Sets the texts again from the tables.
    void refreshTexts();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const char *titleKey_;
    std::function<void()> onClose_;
    QWidget *bar_;
    UILabel *title_;
    UIButton *back_;
    QLabel *line_; // wrapped: its one line is wider than the phone in some languages
    UILabel *hint_;
};
