// Hold-to-talk of both live views: the talk control (UIWQMicPhoneView) whose
// touches start the player's talk-back, and the "you can speak" notice over
// the picture while a finger rests on it. The microphone runs on 0.4 s
// after the finger lifts; the screen's other controls are locked meanwhile
// through Hooks::lock. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;
class UILabel;
class UIWQMicPhoneView;

class TalkButton : public QObject {
    Q_OBJECT

public:
    static constexpr int kStopDelayMs = 400; // the microphone runs on this long after the finger lifts

    struct Hooks {
        std::function<void()> startSpeak, stopSpeak;
        std::function<bool()> isSpeaking;
        // The screen's controls off while talking (true), back on after.
        std::function<void(bool talking)> lock;
        // Where the notice is centred, in the screen's coordinates.
        std::function<QRect()> pictureArea;
        // The control's picture once the finger lifts.
        std::function<QString()> idleImage;
    };
    // How the button waits before stopping the microphone; tests run it at
    // once. Empty: a timer on the main thread.
    using Delay = std::function<void(int ms, std::function<void()> then)>;

    // The control goes into bar, the notice over screen.
    TalkButton(QWidget *screen, QWidget *bar, Hooks hooks);

    // The hooks of a player with the live players' talk-back operations.
    template <class Player>
    static Hooks playerHooks(Player *player, std::function<void(bool talking)> lock, std::function<QRect()> pictureArea,
                             std::function<QString()> idleImage)
    {
        QPointer<Player> p(player);
        return {[p] {
                    if (p)
                        p->startSpeak();
                },
                [p] {
                    if (p)
                        p->stopSpeak();
                },
                [p] { return p && p->isSpeaking(); }, std::move(lock), std::move(pictureArea), std::move(idleImage)};
    }

    void began();
    void moved();
    void ended();
    bool isAudioRecording() const { return isAudioRecording_; }
    void setDelay(Delay delay) { delay_ = std::move(delay); }
    // Shows the picture of that name on the control.
    void setImage(const QString &name);
    // The notice's text from the string tables, and the notice hidden.
    void refreshNotice();

    UIWQMicPhoneView *view() const { return btnMicView_; }
    UILabel *notice() const { return lblCanSpeakNotice_; }

private:
    QWidget *screen_;
    Hooks hooks_;
    Delay delay_;
    bool isAudioRecording_ = false;
    UIWQMicPhoneView *btnMicView_;
    UILabel *lblCanSpeakNotice_;
};
