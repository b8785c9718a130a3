/*
 * Builds the alarm-area editor in code and runs it from the delayed start of the preview to its
 * own deletion. The constructor makes the views and lays them out; showSettingViewWithloginparam
 * then arms a timer that starts one of two players and gives the grid its stored model. Clear and
 * select-all act directly on the grid, while save passes the edited model to AppDelegate before
 * closing. Save and back both end in close(), whose closing_ flag also keeps a timer that is still
 * pending from starting the preview. isPanoPlayer_ remembers which player was started last, so
 * that stopPlay reaches the right one.
 */
#include "app/alarmlist/alarmAreaContainer.h"

#include "app/screenkit/AlarmAreaModel.h"
#include "app/shell/AppDelegate.h"
#include "app/alarmlist/AlarmAreaView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include "WQSDK/connect/LibContext.h"
#include "WQSDK/pano/WQPanoPlayer.h"
#include "WQSDK/player/WQMediaPlayer.h"

#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace {

const QColor kTitleBar(0, 129, 226);
constexpr int kLegendPixelSize = 14;

// Sets the words for both states because legends are shown disabled; the normal title alone would
// leave the visible state to the button's own fallback.
void setLegendTitle(UIButton *b, const char *key)
{
    b->setTitle(L(key));
    b->setTitle(L(key), UIButton::State::Disabled);
}

// A legend: the colour's picture and its words in black, not a button.
UIButton *legend(QWidget *parent, const QString &name, const QString &image, const char *key)
{
    auto *b = new UIButton(parent, UIButton::ButtonType::Custom);
    b->setObjectName(name);
    setImageNamed(b, image);
    setImageNamed(b, image, UIButton::State::Disabled);
    setLegendTitle(b, key);
    b->setTitleColor(Qt::black);
    b->setTitleColor(Qt::black, UIButton::State::Disabled);
    // Both legends' words at one size that "Not alarm area" and its swatch
    // fit in half the panel.
    b->titleLabel()->setFont(systemFontOfSize(kLegendPixelSize));
    // Disabled so that a legend takes no clicks. This is why the picture, the words and the colour
    // above are each given for the Disabled state as well.
    b->setEnabled(false);
    return b;
}

} // namespace

alarmAreaContainer::alarmAreaContainer(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alarmAreaContainer"));
    setGeometry(frame);
    fillBackground(this, Qt::white);
    LibContext::InitResuorce();

    player_ = new QWidget(this);
    player_->setObjectName(QStringLiteral("player"));
    fillBackground(player_, Qt::black);
    // The grid is a child of the preview pane, as the players are later. They share one coordinate
    // system, and stackUnder in StartPlay works only between siblings.
    alarmAreaView_ = new AlarmAreaView(player_);

    topView_ = new QWidget(this);
    topView_->setObjectName(QStringLiteral("topView"));
    fillBackground(topView_, kTitleBar);
    lblTitle_ = new UILabel(topView_);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setText(L("str_select_area_below"));
    lblTitle_->setTextColor(Qt::white);
    lblTitle_->setTextAlignment(Qt::AlignCenter);
    // The bar titles' 18 pixels of every other screen; a title too long
    // for one line takes two rather than shrinking.
    lblTitle_->setFont(systemFontOfSize(18));
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setMinimumScaleFactor(0.5);
    btnback_ = new UIButton(topView_);
    btnback_->setObjectName(QStringLiteral("btnback"));
    setImageNamed(btnback_, QStringLiteral("btnBackNormal.png"));
    connect(btnback_, &QAbstractButton::clicked, this, [this] { backandCancel(); });

    bottomView_ = new QWidget(this);
    bottomView_->setObjectName(QStringLiteral("bottomView"));
    fillBackground(bottomView_, Qt::white);
    selectColor_ = legend(bottomView_, QStringLiteral("selectColor"), QStringLiteral("AlarmAreaColor.png"),
        "str_alarm_area");
    unselectColor_ = legend(bottomView_, QStringLiteral("unselectColor"), QStringLiteral("unAlarmAreaColor.png"),
        "str_notAlarm_area");
    ViewFactory *factory = ViewFactory::mainFactory();
    btnresetAlarmArea_ = factory->solidButtonWithFrame(QRectF(), L("str_clear_area"), bottomView_);
    btnresetAlarmArea_->setObjectName(QStringLiteral("btnresetAlarmArea"));
    connect(btnresetAlarmArea_, &QAbstractButton::clicked, this, [this] { alarmAreaView_->clearselect(); });
    btnSelectAllArea_ = factory->solidButtonWithFrame(QRectF(), L("btnSelectAll"), bottomView_);
    btnSelectAllArea_->setObjectName(QStringLiteral("btnSelectAllArea"));
    connect(btnSelectAllArea_, &QAbstractButton::clicked, this, [this] { alarmAreaView_->selectallArea(); });
    btnSave_ = factory->solidButtonWithFrame(QRectF(), L("btnSave"), bottomView_);
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    connect(btnSave_, &QAbstractButton::clicked, this, [this] { saveClick(); });
    // Comes last because the layout dereferences the views made above. The setGeometry at the top
    // cannot run it too early: Qt holds back the resize event of a widget that has not been shown
    // yet.
    setsubviewframe();
}

// Replaces the texts only. No layout run is needed, since the geometry depends on the editor's
// size and not on the length of the words; the back button has just a picture.
void alarmAreaContainer::initSurfacelanguage()
{
    lblTitle_->setText(L("str_select_area_below"));
    setLegendTitle(selectColor_, "str_alarm_area");
    setLegendTitle(unselectColor_, "str_notAlarm_area");
    btnresetAlarmArea_->setTitle(L("str_clear_area"));
    btnSelectAllArea_->setTitle(L("btnSelectAll"));
    btnSave_->setTitle(L("btnSave"));
}

// Covers an editor that its parent destroys without close(). After a close() it stops the player a
// second time. The players still exist here, as QWidget deletes its children after this body has
// run.
alarmAreaContainer::~alarmAreaContainer()
{
    stopPlay();
}

void alarmAreaContainer::showSettingViewWithloginparam(const std::shared_ptr<LoginHandle> &login)
{
    setsubviewframe();
    QPointer<alarmAreaContainer> self(this);
    QTimer::singleShot(kPreviewDelayMs, this, [self, login] {
        // After close() the object lives on until the event loop handles deleteLater, so the timer
        // can still fire in between. Without the closing_ test it would start a preview in an
        // editor that is already hidden.
        if (!self || self->closing_)
            return;
        self->StartPlay(login);
        // The stored model is read when the timer fires, not when the editor is opened, so the
        // grid gets what is stored at that moment.
        self->alarmAreaView_->setAlarmModel(AppDelegate::storedAlarmArea());
        self->previewStarted_ = true;
    });
}

void alarmAreaContainer::StartPlay(const std::shared_ptr<LoginHandle> &login)
{
    if (!login)
        return;
    // Each player is made on first use and kept, so a later StartPlay with the same kind of camera
    // reuses it.
    if (login->nCamType == 1 || login->nCamType == 2) {
        if (!panoplayer_) {
            panoplayer_ = new WQPanoPlayer(player_);
            panoplayer_->setObjectName(QStringLiteral("panoplayer"));
            panoplayer_->setGeometry(rect());
            panoplayer_->SetAudioParam(true);
        }
        panoplayer_->setCamType(login->nCamType);
        // A new child lies above its older siblings, so the player would cover the grid made in
        // the constructor. It also needs show(), because a child added to a parent that is already
        // visible stays hidden.
        panoplayer_->stackUnder(alarmAreaView_);
        panoplayer_->show();
        panoplayer_->StartPlay(0, 1, false, login);
        // The player was created with the editor's whole rectangle; this brings it to the size of
        // the preview pane.
        panoplayer_->setGeometry(player_->rect());
        isPanoPlayer_ = true;
    } else {
        if (!normalplayer_) {
            normalplayer_ = new WQMediaPlayer(player_);
            normalplayer_->setObjectName(QStringLiteral("normalplayer"));
            normalplayer_->setGeometry(rect());
            normalplayer_->SetAudioParam(true);
        }
        normalplayer_->stackUnder(alarmAreaView_);
        normalplayer_->show();
        normalplayer_->StartPlay(0, 0, false, login);
        normalplayer_->setGeometry(player_->rect());
        isPanoPlayer_ = false;
    }
    alarmAreaView_->raise();
}

// Stops the player that StartPlay chose last. Before the first StartPlay the flag is false and
// normalplayer_ is null, so nothing happens.
void alarmAreaContainer::stopPlay()
{
    if (isPanoPlayer_) {
        if (panoplayer_)
            panoplayer_->StopPlay();
    } else if (normalplayer_) {
        normalplayer_->StopPlay();
    }
}

void alarmAreaContainer::saveClick()
{
    // The callback captures nothing of the editor, so it does not depend on the editor's life,
    // which close() ends.
    alarmAreaView_->updateAlarmArea([](const std::shared_ptr<AlarmAreaModel> &model) {
        AppDelegate::storeAlarmArea(model);
    });
    close();
}

void alarmAreaContainer::backandCancel()
{
    close();
}

// The first call wins, so a second click on save or back has no further effect. deleteLater is
// needed because the call comes from the clicked signal of a child button; a direct delete would
// destroy that button while it is still emitting.
void alarmAreaContainer::close()
{
    if (closing_)
        return;
    closing_ = true;
    stopPlay();
    hide();
    deleteLater();
}

void alarmAreaContainer::setsubviewframe()
{
    const int W = width();
    const int H = height();
    const int SW = W;
    topView_->setGeometry(0, 0, W, 44);
    // Centred on the bar but clear of the back button, so that a long title
    // shrinks instead of running under it.
    lblTitle_->setGeometry(44, 0, std::max(0, W - 88), 44);
    btnback_->setGeometry(0, 0, 44, 44);
    player_->setGeometry(0, 44, W, H / 2);
    alarmAreaView_->setGeometry(player_->rect());
    if (normalplayer_)
        normalplayer_->setGeometry(player_->rect());
    if (panoplayer_)
        panoplayer_->setGeometry(player_->rect());
    // The preview takes half the height below the 44 of the bar and the panel takes the rest: with
    // H = 640 the preview is 320 high and the panel starts at 364 with 276. For H = 60 the rest
    // would be -14, hence the limit at 0.
    bottomView_->setGeometry(0, 44 + H / 2, W, std::max(0, H - 44 - H / 2));
    // With W = 360, half is 160. The legends start at 20 and 180; the two buttons are 140 wide and
    // start at 20 and 200, which leaves 40 between them and 20 at the right edge.
    const int half = (SW - 40) / 2;
    selectColor_->setGeometry(20, 10, half, 20);
    unselectColor_->setGeometry(20 + half, 10, half, 20);
    btnresetAlarmArea_->setGeometry(20, 40, half - 20, 45);
    btnSelectAllArea_->setGeometry(20 + half - 20 + 40, 40, half - 20, 45);
    btnSave_->setGeometry(20, 100, SW - 40, 45);
}

void alarmAreaContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setsubviewframe();
}
