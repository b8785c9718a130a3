// The cloud search's record-type box (see RecordTypeView.h).
#include "app/playback/RecordTypeView.h"

#include "app/playback/DateButton.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <iterator>


namespace {

// Shows a record type and, at status 1, three buttons to choose another. A click on one of them
// goes to recordTypeSelectButtonPressed(), which turns the button into its value, and on to
// recordTypeDidChanged(), which updates title and ticks, collapses the box and calls the end
// block. Places depend on status_ and the widget's size alone, so layoutSubviews() runs when
// either changes.
struct Choice {
    unsigned value;
    const char *key;
};
// Same order as the buttons array in recordTypeDidChanged(), where an entry's index picks the
// button to tick. The values need not be consecutive, as they are looked up and not used as
// indexes.
constexpr Choice kChoices[] = { { 0, "recordTypeViewTypeAll" }, { 1, "recordTypeViewTypeAuto" },
    { 3, "recordTypeViewTypeAlarm" } };

} // namespace

RecordTypeView *RecordTypeView::recordTypeViewWithBeginBlock(BeginBlock beginBlock, EndBlock endBlock, QWidget *parent)
{
    // Without a parent the caller has to delete the box.
    auto *box = new RecordTypeView(parent);
    box->beginBlock_ = std::move(beginBlock);
    box->endBlock_ = std::move(endBlock);
    return box;
}

RecordTypeView::RecordTypeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordTypeView"));
    titleLabel_ = new UILabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setFont(systemFontOfSize(18));
    titleLabel_->setTextColor(Qt::lightGray);
    titleLabel_->setTextAlignment(Qt::AlignCenter);
    titleLabel_->setText(L("recordTypeViewTitle"));
    recordTypeButton_ = new UIButton(this);
    recordTypeButton_->setObjectName(QStringLiteral("recordTypeButton"));
    recordTypeButton_->titleLabel()->setFont(systemFontOfSize(18));
    recordTypeButton_->setTitleColor(Qt::black);
    // The title names the choice the search uses (all), not the alarm
    // choice, which a search never asks for from here.
    recordTypeButton_->setTitle(L("recordTypeViewTypeAll"));
    connect(recordTypeButton_, &QAbstractButton::clicked, this, [this] { recordTypeButtonPressed(); });
    // The lambda holds b by value, so each button passes itself on as the sender, long after this
    // helper has returned.
    auto choice = [this](const char *name, const char *key) {
        auto *b = new UIWQImageButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setTitle(L(key));
        b->setTitleColor(Qt::gray);
        connect(b, &QAbstractButton::clicked, this, [this, b] { recordTypeSelectButtonPressed(b); });
        return b;
    };
    recordTypeAllButton_ = choice("recordTypeAllButton", "recordTypeViewTypeAll");
    recordTypeAutoButton_ = choice("recordTypeAutoButton", "recordTypeViewTypeAuto");
    recordTypeAlarmButton_ = choice("recordTypeAlarmButton", "recordTypeViewTypeAlarm");
    // The first ticks agree with the title set above.
    for (UIButton *b : { recordTypeAllButton_, recordTypeAutoButton_, recordTypeAlarmButton_ })
        setImageNamed(b, QString::fromLatin1(b == recordTypeAllButton_ ? "btn_signle_checked.png" : "btn_signle_uncheck.png"));
}

void RecordTypeView::setStatus(unsigned status)
{
    // Only 0 and 1 have a layout; another value is stored and leaves the parts where they are. The
    // layout is run here because a new status by itself brings no resize event.
    status_ = status;
    layoutSubviews();
}

void RecordTypeView::recordTypeButtonPressed()
{
    // Nothing: every cloud search asks for all recordings.
}

void RecordTypeView::recordTypeSelectButtonPressed(QObject *sender)
{
    if (sender == recordTypeAllButton_)
        recordTypeDidChanged(0);
    else if (sender == recordTypeAutoButton_)
        recordTypeDidChanged(1);
    else if (sender == recordTypeAlarmButton_)
        recordTypeDidChanged(3);
}

void RecordTypeView::recordTypeDidChanged(unsigned type)
{
    UIButton *buttons[] = { recordTypeAllButton_, recordTypeAutoButton_, recordTypeAlarmButton_ };
    for (size_t i = 0; i < std::size(kChoices); ++i) {
        // For type 3 the match is at index 2, so the third button gets the tick and the other two
        // lose it. For 2 nothing matches, yet the end block below still receives it.
        if (kChoices[i].value != type)
            continue;
        recordTypeButton_->setTitle(L(kChoices[i].key));
        for (size_t j = 0; j < std::size(buttons); ++j)
            setImageNamed(buttons[j], QString::fromLatin1(i == j ? "btn_signle_checked.png" : "btn_signle_uncheck.png"));
    }
    // Collapsed before the end block runs, so the callback finds the box at status 0.
    setStatus(0);
    // An empty std::function throws when called, hence the test.
    if (endBlock_)
        endBlock_(type);
}

void RecordTypeView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void RecordTypeView::layoutSubviews()
{
    const int w = width();
    const int h = height();
    const int labelWidth = int(w * 0.4);
    if (status_ == 0) {
        titleLabel_->setGeometry(0, 0, labelWidth, h);
        recordTypeButton_->setGeometry(labelWidth, 0, w - labelWidth, h);
        // A button without size can be neither seen nor clicked, so no hide() or show() is needed.
        for (UIButton *b : { recordTypeAllButton_, recordTypeAutoButton_, recordTypeAlarmButton_ })
            b->setGeometry(0, 0, 0, 0);
    } else if (status_ == 1) {
        titleLabel_->setGeometry(0, 0, labelWidth, h / 2);
        recordTypeButton_->setGeometry(labelWidth, 0, w - labelWidth, h / 2);
        int x = 0;
        for (UIButton *b : { recordTypeAllButton_, recordTypeAutoButton_, recordTypeAlarmButton_ }) {
            // The lower row takes the odd pixel: h = 81 splits into 40 and 41. Widths are cut
            // instead: at w = 320 each button gets 106 and 2 pixels stay free at the right.
            b->setGeometry(x, h / 2, w / 3, h - h / 2);
            x += w / 3;
        }
    }
}

void RecordTypeView::paintEvent(QPaintEvent *)
{
    paintFormRow(this);
}
