/*
 * Runs talk-back from the three phases of a touch on the microphone control. began and moved both
 * bring about the talking state; ended unlocks the controls at once but leaves stopping the
 * microphone and hiding the notice to a delayed step. Player and screen are reached only through
 * Hooks.
 */
#include "app/live/TalkButton.h"

#include "app/live/UIWQMicPhoneView.h"
#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UILabel.h"

#include <QPointer>
#include <QTimer>

TalkButton::TalkButton(QWidget *screen, QWidget *bar, Hooks hooks)
    : QObject(screen), screen_(screen), hooks_(std::move(hooks))
{
    btnMicView_ = new UIWQMicPhoneView(bar);
    btnMicView_->setObjectName(QStringLiteral("btnMicView"));
    lblCanSpeakNotice_ = new UILabel(screen);
    lblCanSpeakNotice_->setObjectName(QStringLiteral("lblCanSpeakNotice"));
    lblCanSpeakNotice_->setTextAlignment(Qt::AlignCenter);
    lblCanSpeakNotice_->setTextColor(Qt::white);
    lblCanSpeakNotice_->setFont(systemFontOfSize(16));
    lblCanSpeakNotice_->hide();
    auto *touches = new GestureRecognizer(btnMicView_);
    touches->setTouchesBeganCallback([this](const QList<QEventPoint> &, QPointerEvent *) { began(); });
    touches->setTouchesMovedCallback([this](const QList<QEventPoint> &, QPointerEvent *) { moved(); });
    touches->setTouchesEndedCallback([this](const QList<QEventPoint> &, QPointerEvent *) { ended(); });
}

void TalkButton::setImage(const QString &name)
{
    btnMicView_->setImage(ImageLoader::imageNamed(name));
    // Keeps the name beside the picture, where it can be read back as a property.
    btnMicView_->setProperty("imageName", name);
}

void TalkButton::refreshNotice()
{
    lblCanSpeakNotice_->setText(L("lblCanSpeak"));
    lblCanSpeakNotice_->hide();
}

void TalkButton::began()
{
    setImage(QStringLiteral("mic_on.png"));
    isAudioRecording_ = true;
    // The width is needed for centring, and refreshNotice may have changed the text since the last
    // touch.
    lblCanSpeakNotice_->adjustSize();
    const QRect play = hooks_.pictureArea();
    // Half the width and half of the fixed height of 40 are taken off the centre: a notice 100
    // wide around (160, 120) starts at (110, 100).
    lblCanSpeakNotice_->setGeometry(play.center().x() - lblCanSpeakNotice_->width() / 2, play.center().y() - 20,
                                    lblCanSpeakNotice_->width(), 40);
    lblCanSpeakNotice_->show();
    lblCanSpeakNotice_->raise();
    hooks_.startSpeak();
    hooks_.lock(true);
}

void TalkButton::moved()
{
    setImage(QStringLiteral("mic_on.png"));
    isAudioRecording_ = true;
    hooks_.lock(true);
    lblCanSpeakNotice_->show();
    // Each move tries again if talk-back is not running, without starting it twice.
    if (!hooks_.isSpeaking())
        hooks_.startSpeak();
}

void TalkButton::ended()
{
    isAudioRecording_ = false;
    QPointer<TalkButton> self(this);
    // A delay set through setDelay is not tied to this object's life, so the step checks that the
    // button still exists.
    auto stop = [self] {
        if (!self)
            return;
        self->hooks_.stopSpeak();
        self->lblCanSpeakNotice_->hide();
    };
    if (delay_)
        delay_(kStopDelayMs, std::move(stop));
    else
        QTimer::singleShot(kStopDelayMs, this, std::move(stop));
    setImage(hooks_.idleImage());
    hooks_.lock(false);
}
