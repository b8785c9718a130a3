// The form control factory: one shared instance, the geometry of its fields,
// the password show/hide switch, the three button looks and the enabled look
// that follows the buttons' own enabled state.
#include "app/widgets/ViewFactory.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/UIButton.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <thread>
#include <vector>

namespace {

ToggleSwitch *switchOf(IconTextField *field)
{
    return field->rightView() ? field->rightView()->findChild<ToggleSwitch *>() : nullptr;
}

} // namespace

TEST(ViewFactory, OneSharedInstanceEvenWhenThreadsRace)
{
    std::vector<ViewFactory *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ViewFactory::mainFactory(); });
    for (auto &t : threads)
        t.join();
    for (ViewFactory *f : seen)
        EXPECT_EQ(f, ViewFactory::mainFactory());
    // It lives where the buttons it watches live.
    EXPECT_EQ(ViewFactory::mainFactory()->thread(), QCoreApplication::instance()->thread());
}

TEST(ViewFactory, ButtonShapesAndTitleColours)
{
    ViewFactory *f = ViewFactory::mainFactory();
    const struct {
        const char *kind;
        UIButton *button;
        double radius;
        QColor background;
        QColor normal;
        QColor highlighted;
        double border;
    } cases[] = {
        { "solid 200x44", f->solidButtonWithFrame(QRectF(0, 0, 200, 44), QStringLiteral("Log in")), 22,
            ViewFactory::accentColor(), Qt::white, QColor(255, 255, 255, 77), 0 },
        { "hollow 44x200", f->hollowButtonWithFrame(QRectF(0, 0, 44, 200), QStringLiteral("Register")), 22,
            Qt::transparent, ViewFactory::accentColor(), QColor(0, 129, 226, 128), 1 },
        { "resend 100x30", f->resendButtonWithFrame(QRectF(0, 0, 100, 30), QStringLiteral("Resend")), 2,
            ViewFactory::accentColor(), Qt::white, QColor(255, 255, 255, 77), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<UIButton> owner(c.button);
        EXPECT_DOUBLE_EQ(c.button->cornerRadius(), c.radius);
        EXPECT_EQ(c.button->backgroundColor(), c.background);
        EXPECT_EQ(c.button->titleColorForState(UIButton::State::Normal), c.normal);
        EXPECT_EQ(c.button->titleColorForState(UIButton::State::Highlighted).rgba(), c.highlighted.rgba());
        EXPECT_DOUBLE_EQ(c.button->borderWidth(), c.border);
    }
    // A capsule made before its frame is known (a panel that lays its
    // buttons out later) is round at the size it gets, like every other.
    for (UIButton *later : { f->solidButtonWithFrame(QRectF(), QStringLiteral("Save")),
             f->hollowButtonWithFrame(QRectF(), QStringLiteral("Sensors")) }) {
        std::unique_ptr<UIButton> owner(later);
        later->setGeometry(20, 100, 280, 45);
        EXPECT_DOUBLE_EQ(later->cornerRadius(), 22.5);
    }
}

TEST(ViewFactory, EnabledLookFollowsTheButtonsOwnState)
{
    auto window = widgetstest::phoneWindow();
    ViewFactory *f = ViewFactory::mainFactory();
    UIButton *solid
        = f->solidButtonWithFrame(QRectF(20, 20, 200, 44), QStringLiteral("Log in"), window.get());
    UIButton *hollow
        = f->hollowButtonWithFrame(QRectF(20, 80, 200, 44), QStringLiteral("Register"), window.get());
    solid->show();
    hollow->show();

    solid->setEnabled(false);
    EXPECT_EQ(solid->backgroundColor(), ViewFactory::lightGrayColor());
    EXPECT_EQ(solid->currentTitleColor(), QColor(Qt::white));
    wqtest::saveScreenPicture(solid, "widgets_solid_button_disabled");
    solid->setEnabled(true);
    EXPECT_EQ(solid->backgroundColor(), ViewFactory::accentColor());
    wqtest::saveScreenPicture(solid, "widgets_solid_button");

    // The same value again changes nothing.
    solid->setEnabled(false);
    solid->setBackgroundColor(Qt::red);
    solid->setEnabled(false);
    EXPECT_EQ(solid->backgroundColor(), QColor(Qt::red));

    // The hollow kind is watched alike.
    hollow->setEnabled(false);
    EXPECT_EQ(hollow->backgroundColor(), ViewFactory::lightGrayColor());
    hollow->setEnabled(true);
    EXPECT_EQ(hollow->backgroundColor(), ViewFactory::accentColor());

    // A button greyed only because its parent is disabled keeps its look.
    auto *panel = new QWidget(window.get());
    UIButton *inner = f->solidButtonWithFrame(QRectF(0, 0, 100, 40), QStringLiteral("Go"), panel);
    panel->setEnabled(false);
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_EQ(inner->backgroundColor(), ViewFactory::accentColor());
    // Turned off while its parent is off (a code button starting its
    // countdown while the screen waits), it is grey once the parent is on
    // again: Qt sent it no change (it stayed blue, as if it could be pressed).
    inner->setEnabled(false);
    panel->setEnabled(true);
    EXPECT_FALSE(inner->isEnabled());
    inner->grab();
    EXPECT_EQ(inner->backgroundColor(), ViewFactory::lightGrayColor());
    inner->setEnabled(true);
    EXPECT_EQ(inner->backgroundColor(), ViewFactory::accentColor());

    // Deleting a watched button needs no unregistering.
    delete hollow;
    solid->setEnabled(true);
    EXPECT_EQ(solid->backgroundColor(), ViewFactory::accentColor());
}

TEST(ViewFactory, IconFieldGeometry)
{
    const struct {
        double h;
        QRect icon; // in the field, rounded
        int textStart;
    } cases[] = {
        { 50, QRect(25, 15, 20, 20), 50 },
        { 40, QRect(20, 12, 16, 16), 41 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.h);
        std::unique_ptr<IconTextField> field(ViewFactory::mainFactory()->usernameTextFieldWithFrame(
            QRectF(0, 0, 300, c.h), ImageLoader::imageNamed("icon-username"), QStringLiteral("User name")));
        EXPECT_DOUBLE_EQ(ViewFactory::iconFrame(c.h).x(), 0.5 * c.h);
        EXPECT_DOUBLE_EQ(ViewFactory::iconLeftViewFrame(c.h).width(), 0.9 * c.h + 5);
        QWidget *icon = field->leftView()->findChild<QWidget *>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(QRect(icon->mapTo(field.get(), QPoint(0, 0)), icon->size()), c.icon);
        EXPECT_EQ(field->textStart(), c.textStart);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("User name"));
    }
    std::unique_ptr<IconTextField> code(ViewFactory::mainFactory()->validCodeTextFieldWithFrame(
        QRectF(0, 0, 200, 40), QStringLiteral("Code")));
    EXPECT_EQ(code->textStart(), 10);
    EXPECT_TRUE(code->inputMethodHints() & Qt::ImhDigitsOnly);
}

TEST(ViewFactory, PasswordFieldSwitchShowsAndHidesTheText)
{
    auto window = widgetstest::phoneWindow();
    ViewFactory *f = ViewFactory::mainFactory();
    IconTextField *user = f->usernameTextFieldWithFrame(QRectF(30, 40, 315, 40),
        ImageLoader::imageNamed("icon-username"), QStringLiteral("User name"), window.get());
    IconTextField *password = f->passwordTextFieldWithFrame(QRectF(30, 100, 315, 40),
        ImageLoader::imageNamed("icon-password"), QStringLiteral("Password"), window.get());
    IconTextField *mobile = f->mobileTextFieldWithFrame(QRectF(30, 160, 315, 40),
        ImageLoader::imageNamed("icon_account"), QStringLiteral("Mobile"), window.get());
    IconTextField *code
        = f->validCodeTextFieldWithFrame(QRectF(30, 220, 180, 40), QStringLiteral("Code"), window.get());
    UIButton *resend
        = f->resendButtonWithFrame(QRectF(225, 220, 120, 40), QStringLiteral("Resend"), window.get());
    UIButton *solid
        = f->solidButtonWithFrame(QRectF(30, 290, 315, 44), QStringLiteral("Log in"), window.get());
    UIButton *hollow
        = f->hollowButtonWithFrame(QRectF(30, 350, 315, 44), QStringLiteral("Register"), window.get());
    for (QWidget *w :
        std::initializer_list<QWidget *> { user, password, mobile, code, resend, solid, hollow })
        w->show();
    window->activateWindow();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    // Other test programs share the display and may take the activation;
    // ask for it back while waiting. Which field holds the window's focus is
    // checked through focusWidget(), which does not depend on activation.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        if (!window->isActiveWindow())
            window->activateWindow();
        return window->isActiveWindow();
    }));

    // A 40-point field: right view 50.6 x 40, the switch 10.7 from its top.
    EXPECT_DOUBLE_EQ(ViewFactory::passwordRightViewFrame(40).width(), 50.6);
    EXPECT_DOUBLE_EQ(ViewFactory::passwordRightViewFrame(40).height(), 40);
    EXPECT_NEAR(ViewFactory::passwordSwitchFrame(40).y(), 10.7, 1e-9);
    ASSERT_NE(password->rightView(), nullptr);
    EXPECT_EQ(password->rightView()->size(), QSize(51, 40));
    ToggleSwitch *toggle = switchOf(password);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->geometry(), QRect(0, 11, 31, 19));
    EXPECT_EQ(toggle->onTintColor(), ViewFactory::accentColor());

    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setFocus();
    ASSERT_TRUE(wqtest::waitUntil([&] { return window->focusWidget() == password; }));
    widgetstest::keyClicks(password, QStringLiteral("s3cret"));
    EXPECT_EQ(password->text(), QStringLiteral("s3cret"));
    user->setFocus();
    ASSERT_TRUE(wqtest::waitUntil([&] { return window->focusWidget() == user; }));
    EXPECT_NE(password->displayText(), QStringLiteral("s3cret"));

    widgetstest::mouseClick(toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->displayText(), QStringLiteral("s3cret"));
    EXPECT_TRUE(wqtest::waitUntil([&] { return window->focusWidget() == password; }));
    wqtest::saveScreenPicture(window.get(), "widgets_form_fields_password_shown");

    widgetstest::mouseClick(toggle);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_NE(password->displayText(), QStringLiteral("s3cret"));

    // The switch outside any field does nothing.
    ToggleSwitch *loose = f->defaultSwitch(window.get());
    f->switchPasswordMode(loose);
    f->switchPasswordMode(nullptr);
    wqtest::saveScreenPicture(window.get(), "widgets_form_fields");
}

TEST(ViewFactory, TextFieldsDrawTheirCursorInTheirLightGreyTint)
{
    auto window = widgetstest::phoneWindow();
    ViewFactory *f = ViewFactory::mainFactory();
    IconTextField *fields[] = {
        f->usernameTextFieldWithFrame(
            QRectF(30, 40, 315, 40), ImageLoader::imageNamed("icon_account"), QStringLiteral("User"), window.get()),
        f->validCodeTextFieldWithFrame(QRectF(30, 100, 180, 40), QStringLiteral("Code"), window.get()),
    };
    window->activateWindow();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    // Other test programs share the display and may take the activation at
    // any time; the field asks for it back while it waits for its focus.
    const auto focused = [&](IconTextField *field) {
        if (!window->isActiveWindow())
            window->activateWindow();
        if (!field->hasFocus())
            field->setFocus();
        return field->hasFocus();
    };
    for (IconTextField *field : fields) {
        SCOPED_TRACE(field->placeholderText().toStdString());
        field->show();
        EXPECT_EQ(field->tintColor(), ViewFactory::lightGrayColor());
        ASSERT_TRUE(wqtest::waitUntil([&] { return focused(field); }));
        widgetstest::keyClicks(field, QStringLiteral("12"));
        // The bar in its shown half of the blink is the tint; in the hidden
        // half nothing of a cursor (the line edit's own, in the text's
        // black) is left there.
        const auto barColours = [field] {
            const QImage shot = field->grab().toImage();
            const QRect bar = field->cursorBar();
            QSet<QRgb> colours;
            for (int y = bar.top() + 2; y < bar.bottom() - 2; ++y)
                for (int x = bar.left(); x <= bar.right(); ++x)
                    colours.insert(shot.pixel(x, y));
            return colours;
        };
        ASSERT_TRUE(wqtest::waitUntil([&] { return focused(field) && field->cursorShown(); }));
        EXPECT_EQ(barColours(), QSet<QRgb> { ViewFactory::lightGrayColor().rgb() });
        if (QApplication::cursorFlashTime() <= 0)
            continue; // a platform whose cursor does not blink
        ASSERT_TRUE(wqtest::waitUntil([&] { return !field->cursorShown(); }, std::chrono::seconds(3)));
        EXPECT_EQ(barColours(), QSet<QRgb> { QColor(Qt::white).rgb() });
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return focused(fields[1]) && fields[1]->cursorShown(); },
        std::chrono::seconds(5)));
    wqtest::saveScreenPicture(window.get(), "widgets_text_field_cursor");
}
