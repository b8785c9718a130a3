/*
 * Shows the choice between DHCP and a fixed address, fills it from the device's record and turns
 * the user's input into a new record for the controller. mCheck_ holds the choice: chooseFixed()
 * sets it, then brings the marks, the fields' enabled state and the layout in line with it.
 * prepareForOpen() empties and hides the table, getIpConfigResult() fills and reveals it, and
 * onClickSave() checks the input, compares it with the controller's record and hands over the
 * result. The five addresses keep one order from the captions through the fields to the record.
 */
#include "app/config/IPConfigView.h"

#include "app/config/ConfigViewController.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"

#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace {

constexpr int kBarHeight = 44;
constexpr int kSaveHeight = 50;
// Index i stands for the same address here, in kFieldNames, labels_, fields_ and addressesOf(). If
// one order changes alone, texts land under the wrong caption or in the wrong member of the
// record.
const char *const kAddressKeys[5] = { "str_ip", "str_subnet_mask", "str_gateway", "str_main_dns", "str_sub_dns" };
const char *const kFieldNames[5] = { "tfIPaddr", "tfMask", "tfGateway", "tfDNS1", "tfDNS2" };
const char *const kChecked = "btn_signle_checked.png";
const char *const kUnchecked = "btn_signle_uncheck.png";

// Even an empty field gives a value, the empty string, not a missing text. isBlank() treats the
// two alike; the == in onClickSave() does not.
OptText fieldText(const QLineEdit *field)
{
    return field->text().toStdString();
}

// A missing text becomes an empty string, so fillFields() empties the field instead of leaving its
// previous text.
QString qtextOf(const OptText &text)
{
    return QString::fromStdString(text.value_or(std::string()));
}

bool isBlank(const OptText &text)
{
    return !text || text->empty();
}

// The five address texts of a record, in the fields' order.
std::array<OptText, 5> addressesOf(const IPConfigInfo &r)
{
    return { r.strIP, r.strMask, r.strGateway, r.strDNS1, r.strDNS2 };
}

} // namespace

IPConfigView::IPConfigView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("ipConfigView"), "str_static_ip_config", QStringLiteral("btnIPConfigBack"), parent)
{
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ipConfigScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves its widget's size alone, so layoutContent() has to resize content_
    // itself.
    scroll_->setWidgetResizable(false);
    content_ = new QWidget;
    fillBackground(content_, QColor(240, 240, 240));
    scroll_->setWidget(content_);

    table_ = new QWidget(content_);
    table_->setObjectName(QStringLiteral("IPConfigTableView"));
    // Takes the member pointers by reference, so one call builds the row and sets its image, label
    // and button members.
    auto optionRow = [this](const char *name, UIImageView *&image, UILabel *&label, UIButton *&button) {
        auto *row = new QWidget(table_);
        row->setObjectName(QString::fromLatin1(name));
        fillBackground(row, Qt::white);
        image = new UIImageView(row);
        label = new UILabel(row);
        label->setFont(systemFontOfSize(16));
        button = new UIButton(row);
        return row;
    };
    autoRow_ = optionRow("AutoDevideContainer", imgAuto_, lblAuto_, btnAuto_);
    manualRow_ = optionRow("ManualDevideContainer", imgManual_, lblManual_, btnManual_);
    btnAuto_->setObjectName(QStringLiteral("btnAutoDevideIP"));
    btnManual_->setObjectName(QStringLiteral("btnManualDevideIP"));
    connect(btnAuto_, &QAbstractButton::clicked, this, [this] { onClickAutoDevideIP(); });
    connect(btnManual_, &QAbstractButton::clicked, this, [this] { onClickManualDevideIP(); });
    for (int i = 0; i < 5; ++i) {
        addressRows_[i] = new QWidget(table_);
        fillBackground(addressRows_[i], Qt::white);
        labels_[i] = new UILabel(addressRows_[i]);
        labels_[i]->setFont(systemFontOfSize(16));
        IconTextField *field
            = ViewFactory::mainFactory()->textFieldWithFrame(QRectF(0, 5, 100, 40), QImage(), QString(), addressRows_[i]);
        field->setObjectName(QString::fromLatin1(kFieldNames[i]));
        field->setFont(systemFontOfSize(16));
        field->setInputMethodHints(Qt::ImhPreferNumbers);
        auto *spacer = new QWidget; // no icon: the text starts near the left edge
        spacer->resize(8, 1);
        field->setLeftView(spacer);
        // Return ends the editing.
        connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
        fields_[i] = field;
    }
    btnSave_ = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(20, 0, 280, kSaveHeight), L("btnSave"), content_);
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    connect(btnSave_, &QAbstractButton::clicked, this, [this] { onClickSave(); });
    // Has to come last: through chooseFixed() it reaches layoutContent(), which places the
    // children built above, btnSave_ included.
    prepareForOpen();
}

// Null when the panel has no parent or one of another type, so callers test the result.
ConfigViewController *IPConfigView::controller() const
{
    return qobject_cast<ConfigViewController *>(parentWidget());
}

void IPConfigView::retranslate()
{
    lblAuto_->setText(L("str_auto_config"));
    lblManual_->setText(L("str_manual_config"));
    for (int i = 0; i < 5; ++i)
        labels_[i]->setText(L(kAddressKeys[i]));
    btnSave_->setTitle(L("btnSave"));
}

void IPConfigView::prepareForOpen()
{
    retranslate();
    for (QLineEdit *f : fields_)
        f->clear();
    chooseFixed(false);
    table_->hide();
    btnSave_->hide();
}

void IPConfigView::getIpConfigResult(const IPConfigInfo &record)
{
    table_->show();
    btnSave_->show();
    chooseFixed(record.isDisableDHCP);
    // Filled in both modes: DHCP shows what the device reported, greyed.
    fillFields(record);
}

void IPConfigView::fillFields(const IPConfigInfo &record)
{
    const std::array<OptText, 5> texts = addressesOf(record);
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(qtextOf(texts[i]));
}

// Sets the flag first because layoutContent() reads it for the table's height. The texts are left
// alone: callers clear or fill the fields themselves.
void IPConfigView::chooseFixed(bool fixed)
{
    mCheck_ = fixed;
    setImageNamed(imgAuto_, QString::fromLatin1(fixed ? kUnchecked : kChecked));
    setImageNamed(imgManual_, QString::fromLatin1(fixed ? kChecked : kUnchecked));
    for (QLineEdit *f : fields_)
        f->setEnabled(fixed);
    layoutContent();
}

// Typed addresses are dropped here. Choosing the fixed option again brings back the controller's
// record, not the typed texts.
void IPConfigView::onClickAutoDevideIP()
{
    chooseFixed(false);
    for (QLineEdit *f : fields_)
        f->clear();
}

void IPConfigView::onClickManualDevideIP()
{
    chooseFixed(true);
    // Unsaved edits give way to the values last read or written.
    if (ConfigViewController *c = controller())
        fillFields(*c->ipConfigInfo());
}

// --- layout ------------------------------------------------------------------

void IPConfigView::resizeEvent(QResizeEvent *event)
{
    ConfigPanelView::resizeEvent(event);
    layoutContent();
}

void IPConfigView::layoutContent()
{
    const int w = width();
    scroll_->setGeometry(0, kBarHeight, w, std::max(0, height() - kBarHeight));
    // The DHCP height is 15 + 2 * 50 = 115. The address rows start at 130, below that edge, so
    // table_ clips them away without hiding them one by one. The fixed height adds 15 + 5 * 50 and
    // gives 380.
    const int tableHeight = mCheck_ ? kTableHeightFixed : kTableHeightDHCP;
    table_->setGeometry(0, 0, w, tableHeight);
    int y = kSectionHeader;
    for (QWidget *row : { autoRow_, manualRow_ }) {
        row->setGeometry(0, y, w, kRowHeight);
        y += kRowHeight;
    }
    for (auto [image, label, button] : { std::tuple(imgAuto_, lblAuto_, btnAuto_),
             std::tuple(imgManual_, lblManual_, btnManual_) }) {
        image->setGeometry(10, (kRowHeight - 30) / 2, 30, 30);
        label->setGeometry(40, 0, std::max(0, w - 40), kRowHeight);
        button->setGeometry(0, 0, 160, kRowHeight);
        // The button lies over the image and the label, so a tap on either within its 160 points
        // reaches it.
        button->raise();
    }
    y += kSectionHeader;
    // At a width of 320 the caption gets int(0.4 * 290) = 116 points. The field then starts at 131
    // and is 174 wide, which leaves 15 free at the right.
    const int labelW = int(0.4 * (w - 30));
    for (size_t i = 0; i < addressRows_.size(); ++i) {
        addressRows_[i]->setGeometry(0, y, w, kRowHeight);
        labels_[i]->setGeometry(15, 0, labelW, kRowHeight);
        fields_[i]->setGeometry(15 + labelW, 5, std::max(0, w - 15 - (15 + labelW)), kRowHeight - 10);
        y += kRowHeight;
    }
    const int saveTop = tableHeight + (mCheck_ ? 15 : 30);
    btnSave_->setGeometry(20, saveTop, std::max(0, w - 40), kSaveHeight);
    // Save ends at 145 + 50 = 195 with DHCP and at 395 + 50 = 445 with a fixed address. The
    // content fills the scroll area at least, and extends past it when the panel is lower than
    // that.
    content_->resize(w, std::max(saveTop + kSaveHeight, scroll_->height()));
}

// --- saving --------------------------------------------------------------------

const char *IPConfigView::fixedAddressProblem(const IPConfigInfo &info)
{
    // text refers into info, so a Check is valid only during this call.
    struct Check {
        const OptText &text;
        const char *missing;
        const char *invalid;
    };
    // The array's order decides which problem is reported, as the loop returns at the first one:
    // an empty mask together with a malformed gateway gives "str_null_subnet".
    const Check required[] = {
        { info.strIP, "str_null_ip", "str_error_ip" },
        { info.strMask, "str_null_subnet", "str_error_subnet" },
        { info.strGateway, "str_null_gateway", "str_error_gateway" },
        { info.strDNS1, "str_null_main_dns", "str_error_main_dns" },
    };
    for (const Check &c : required) {
        if (isBlank(c.text))
            return c.missing;
        if (!FunctionTools::isIP(c.text))
            return c.invalid;
    }
    if (!isBlank(info.strDNS2) && !FunctionTools::isIP(info.strDNS2))
        return "str_error_sub_dns";
    return nullptr;
}

void IPConfigView::onClickSave()
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    ConfigViewController *c = controller();
    if (!c)
        return;
    auto record = std::make_shared<IPConfigInfo>();
    record->isDisableDHCP = mCheck_;
    record->strIP = fieldText(fields_[0]);
    record->strMask = fieldText(fields_[1]);
    record->strGateway = fieldText(fields_[2]);
    record->strDNS1 = fieldText(fields_[3]);
    record->strDNS2 = fieldText(fields_[4]);
    // 0 stays when there is something to write. LoginSuccess, set below, marks a record equal to
    // the stored one.
    record->nResult = 0;
    const IPConfigInfo &stored = *c->ipConfigInfo();
    if (mCheck_) {
        if (const char *problem = fixedAddressProblem(*record)) {
            FunctionTools::showAlertTitle(L(problem), QString());
            return;
        }
        if (stored.isDisableDHCP && addressesOf(*record) == addressesOf(stored))
            record->nResult = ResultCode::LoginSuccess;
    } else {
        // With DHCP only the choice is compared; the address texts, though copied into the record,
        // do not count as a change.
        if (!stored.isDisableDHCP)
            record->nResult = ResultCode::LoginSuccess;
    }
    c->setIPConfig(record);
}
