// The form control factory; see ViewFactory.h.
#include "app/widgets/ViewFactory.h"

#include "app/widgets/IconTextField.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Builds form fields, buttons and switches that share one set of colours and take their inner
// proportions from the field's height. Most fields start from textFieldWithFrame() and then adjust
// keyboard hints or side views; the valid code field is put together on its own. The single
// factory object stays involved after creation: it filters the events of its buttons to recolour
// them when their own enabled flag changes, and it receives the password switch's clicks. The flag
// last seen is kept as a property on each button, so the factory holds no list of them.
constexpr double kPasswordSwitchScale = 0.6;

// The button's own enabled flag, as last seen by the factory; a button
// disabled only through a disabled parent keeps its own flag.
const char *const kOwnEnabledProperty = "wqFactoryOwnEnabled";

// Position and size are rounded separately, with halves going away from zero: 7.5 becomes 8.
QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

// Qt sets this attribute when the widget itself is disabled, while isEnabled() also turns false
// when an ancestor is.
bool ownEnabled(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// The arg() calls fill %1 to %3 in turn; the percent sign in "50%" has no digit after it and is
// left alone. The QLineEdit selector also matches subclasses such as IconTextField.
QString fieldStyle()
{
    const QColor border = ViewFactory::lightGrayColor();
    return QStringLiteral(
        "QLineEdit { background: white; color: black; border: 1px solid rgba(%1, %2, %3, 50%); "
        "border-radius: 2px; padding: 0px; font-size: 16px; }")
        .arg(border.red())
        .arg(border.green())
        .arg(border.blue());
}

} // namespace

ViewFactory::ViewFactory()
{
    // The factory filters the buttons' events, which needs it on their
    // (the main) thread whichever thread asked for it first.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

ViewFactory *ViewFactory::mainFactory()
{
    // Made once even when several threads ask at once; never destroyed, as
    // buttons may outlive any static teardown order.
    static ViewFactory *const shared = new ViewFactory;
    return shared;
}

// Half the height lies before the icon and 5 points after it. For h = 50 the icon is 20 wide, so
// the view is 20 + 25 + 5 = 50 by 20, and iconFrame() puts the icon at x 25 to 45.
QRectF ViewFactory::iconLeftViewFrame(double h)
{
    const double s = 0.4 * h;
    return QRectF(0, 0, s + 0.5 * h + 5, s);
}

QRectF ViewFactory::iconFrame(double h)
{
    const double s = 0.4 * h;
    return QRectF(0.5 * h, 0, s, s);
}

// The switch sits at x 0 of this view, so the extra half height becomes the gap between it and the
// field's right edge.
QRectF ViewFactory::passwordRightViewFrame(double h)
{
    return QRectF(0, 0, 0.5 * h + ToggleSwitch::kWidth * kPasswordSwitchScale, h);
}

QRectF ViewFactory::passwordSwitchFrame(double h)
{
    const double sw = ToggleSwitch::kWidth * kPasswordSwitchScale;
    const double sh = ToggleSwitch::kHeight * kPasswordSwitchScale;
    // Centred vertically at its scaled height, so the factor used here must be the one given to
    // setScale().
    return QRectF(0, (h - sh) / 2, sw, sh);
}

// The common base of the icon fields. The side view is computed from the unrounded frame height
// and rounded only when applied, so the field and its parts each round once.
IconTextField *ViewFactory::textFieldWithFrame(
    const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent)
{
    auto *field = new IconTextField(parent);
    field->setGeometry(rounded(frame));
    field->setStyleSheet(fieldStyle());
    const double h = frame.height();

    auto *left = new QWidget;
    left->resize(rounded(iconLeftViewFrame(h)).size());
    auto *iconView = new UIImageView(left);
    iconView->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    iconView->setGeometry(rounded(iconFrame(h)));
    iconView->setImage(icon);
    field->setLeftView(left);

    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->setTintColor(lightGrayColor());
    return field;
}

IconTextField *ViewFactory::usernameTextFieldWithFrame(
    const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent)
{
    IconTextField *field = textFieldWithFrame(frame, icon, placeholder, parent);
    // Latin letters are only a preference here, and turning off automatic capitals keeps a name as
    // it was typed.
    field->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoAutoUppercase);
    return field;
}

IconTextField *ViewFactory::mobileTextFieldWithFrame(
    const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent)
{
    IconTextField *field = textFieldWithFrame(frame, icon, placeholder, parent);
    // This guides on-screen keyboards and is no validator: pasted text or a hardware keyboard can
    // still enter other characters.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

IconTextField *ViewFactory::emailTextFieldWithFrame(
    const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent)
{
    IconTextField *field = textFieldWithFrame(frame, icon, placeholder, parent);
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    return field;
}

IconTextField *ViewFactory::passwordTextFieldWithFrame(
    const QRectF &frame, const QImage &icon, const QString &placeholder, QWidget *parent)
{
    IconTextField *field = textFieldWithFrame(frame, icon, placeholder, parent);
    field->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    // Comes after the hints because setEchoMode() adds the hidden text hint to those already set;
    // setting the hints later would drop it.
    field->setEchoMode(QLineEdit::Password);
    // The clear button would sit under the switch.
    field->setClearButtonEnabled(false);

    const double h = frame.height();
    auto *container = new QWidget;
    container->resize(rounded(passwordRightViewFrame(h)).size());
    ToggleSwitch *toggle = defaultSwitch(container);
    toggle->setScale(kPasswordSwitchScale);
    toggle->move(rounded(passwordSwitchFrame(h)).topLeft());
    // clicked comes from presses, not from setChecked(), so changing the switch in code leaves the
    // echo mode as it is. The lambda passes the switch along because one factory serves all
    // password fields.
    connect(toggle, &QAbstractButton::clicked, this, [this, toggle] { switchPasswordMode(toggle); });
    field->setRightView(container);
    return field;
}

IconTextField *ViewFactory::validCodeTextFieldWithFrame(
    const QRectF &frame, const QString &placeholder, QWidget *parent)
{
    auto *field = new IconTextField(parent);
    field->setGeometry(rounded(frame));
    field->setStyleSheet(fieldStyle());
    // The style sheet sets the padding to 0, so without an icon this empty view supplies the 10
    // point inset before the text.
    auto *spacer = new QWidget;
    spacer->resize(10, 1);
    field->setLeftView(spacer);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->setTintColor(lightGrayColor());
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// The title stays white when disabled because the background carries that state: the event filter
// swaps the accent for light grey.
UIButton *ViewFactory::solidButtonWithFrame(const QRectF &frame, const QString &title, QWidget *parent)
{
    auto *button = new UIButton(parent, UIButton::ButtonType::Custom);
    button->setGeometry(rounded(frame));
    button->setBackgroundColor(accentColor());
    button->titleLabel()->setTextAlignment(Qt::AlignCenter);
    button->titleLabel()->setFont(systemFontOfSize(18));
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setTitle(title);
    button->setTitleColor(Qt::white, UIButton::State::Normal);
    button->setTitleColor(Qt::white, UIButton::State::Disabled);
    // An alpha of 77 out of 255 is about 30%, so the title dims while pressed.
    button->setTitleColor(QColor(255, 255, 255, 77), UIButton::State::Highlighted);
    button->setCapsule();
    observeEnabled(button);
    return button;
}

UIButton *ViewFactory::hollowButtonWithFrame(const QRectF &frame, const QString &title, QWidget *parent)
{
    auto *button = new UIButton(parent, UIButton::ButtonType::System);
    button->setGeometry(rounded(frame));
    button->setBackgroundColor(Qt::transparent);
    button->titleLabel()->setTextAlignment(Qt::AlignCenter);
    button->titleLabel()->setFont(systemFontOfSize(18));
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->setTitle(title);
    QColor accent = accentColor();
    button->setTitleColor(accent, UIButton::State::Normal);
    // The normal title colour has been set by now, so halving the alpha affects only the pressed
    // title.
    accent.setAlphaF(0.5f);
    button->setTitleColor(accent, UIButton::State::Highlighted);
    button->setCapsule();
    // Asks for the accent again, since the local copy is now half transparent.
    button->setBorder(1, accentColor());
    observeEnabled(button);
    return button;
}

// Differs from the solid button in its 15 point title, which is not set to shrink to the width,
// and in its corner radius of 2 in place of the capsule.
UIButton *ViewFactory::resendButtonWithFrame(const QRectF &frame, const QString &title, QWidget *parent)
{
    auto *button = new UIButton(parent, UIButton::ButtonType::Custom);
    button->setGeometry(rounded(frame));
    button->setBackgroundColor(accentColor());
    button->titleLabel()->setFont(systemFontOfSize(15));
    button->titleLabel()->setTextAlignment(Qt::AlignCenter);
    button->setTitle(title);
    button->setTitleColor(Qt::white, UIButton::State::Normal);
    button->setTitleColor(Qt::white, UIButton::State::Disabled);
    button->setTitleColor(QColor(255, 255, 255, 77), UIButton::State::Highlighted);
    button->setCornerRadius(2);
    observeEnabled(button);
    return button;
}

ToggleSwitch *ViewFactory::defaultSwitch(QWidget *parent)
{
    auto *toggle = new ToggleSwitch(parent);
    toggle->setOnTintColor(accentColor());
    return toggle;
}

// Finds the field by walking up from the switch, so it relies on the right view's container being
// a descendant of the field. The nearest QLineEdit is switched; with none above, nothing happens.
// The field also takes the focus, so typing can go on after the switch is used.
void ViewFactory::switchPasswordMode(ToggleSwitch *sender)
{
    if (!sender)
        return;
    for (QWidget *w = sender->parentWidget(); w; w = w->parentWidget()) {
        if (auto *field = qobject_cast<QLineEdit *>(w)) {
            field->setFocus(Qt::OtherFocusReason);
            field->setEchoMode(sender->isOn() ? QLineEdit::Normal : QLineEdit::Password);
            return;
        }
    }
}

// The flag is stored before the filter goes in, so the first paint finds no difference and keeps
// the colours the builder chose. Call it once the button's colours are set.
void ViewFactory::observeEnabled(UIButton *button)
{
    button->setProperty(kOwnEnabledProperty, ownEnabled(button));
    button->installEventFilter(this);
}

bool ViewFactory::eventFilter(QObject *watched, QEvent *event)
{
    // A button turned off while its screen was off gets no change event
    // (Qt sends none when the state seen does not change) and kept its
    // accent during a countdown: its colour is checked again before it
    // is drawn.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::Paint) {
        // Other watched objects pass through untouched.
        if (auto *button = qobject_cast<UIButton *>(watched)) {
            const bool now = ownEnabled(button);
            const QVariant before = button->property(kOwnEnabledProperty);
            // Recolouring only on a difference matters because a new background can request
            // another paint; that paint then finds equal values and the cycle ends. A button
            // without the stored flag counts as changed.
            if (!before.isValid() || before.toBool() != now) {
                // Stored before the colour is set, so an event arriving during the recolouring
                // already sees the new value.
                button->setProperty(kOwnEnabledProperty, now);
                button->setBackgroundColor(now ? accentColor() : lightGrayColor());
            }
        }
    }
    // The base class returns false, so the event goes on to the button and a paint event draws
    // with the colour just set.
    return QObject::eventFilter(watched, event);
}
