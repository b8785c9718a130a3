// The static IP panel through the real SDK against the simulated camera:
// the address checks, the short-cuts that send nothing, a fixed address
// written and read back, the fields refilled from the record, and a device
// that does not know the write.
#include "app/config/IPConfigView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "tests/app/config/ConfigWorld.h"
#include "tests/app/widgets/ShownAlert.h"

#include "WQSDK/connect/FunctionTools.h"

#include <QLineEdit>

using namespace configtest;

namespace {

// Takes the static IP panel through open, edit and save, then compares its fields, the alert or
// toast shown and the number of requests with code 143 the camera has read. open() starts the
// application on first use and afterwards goes in again from the menu, so the page must be back
// there before it is called. open() and save() share a count of handled results and wait for the
// next one. The address rules are checked first on plain records, without a screen.
class IPPanelTest : public ConfigTest {
protected:
    bool open()
    {
        // The screen is made once in a test; later calls reuse it and only open the panel again.
        if (!config)
            config = openSettingsTab();
        if (!config)
            return false;
        click(config->civIPConfig());
        panel = static_cast<IPConfigView *>(config->panelOf(ConfigViewController::kPageIPConfig));
        // The visibility test comes first: if the panel did not appear, the wait is skipped and
        // the count is not raised.
        return panel->isVisible() && waitForResults(config, ++results);
    }
    bool save()
    {
        click(panel->btnSave());
        // A save that sends nothing still gives a result, so this wait also serves the unchanged
        // cases. A save refused by the address check is clicked directly in the tests, which
        // leaves the count as it is.
        return waitForResults(config, ++results);
    }
    void type(const std::array<const char *, 5> &texts)
    {
        // The order of the fields is that of the five texts callers pass: address, mask, gateway,
        // first DNS, second DNS. An empty text clears its field.
        QLineEdit *fields[] = { panel->tfIPaddr(), panel->tfMask(), panel->tfGateway(), panel->tfDNS1(),
            panel->tfDNS2() };
        for (size_t i = 0; i < texts.size(); ++i)
            fields[i]->setText(QString::fromLatin1(texts[i]));
    }
    void setStatic()
    {
        camera.model->setSetting("ip", { { "static", true }, { "ip", "192.168.1.20" }, { "mask", "255.255.255.0" },
                                           { "gateway", "192.168.1.1" }, { "dns1", "8.8.8.8" }, { "dns2", "" } });
    }

    ConfigViewController *config = nullptr;
    IPConfigView *panel = nullptr;
    int results = 0;
};

} // namespace

TEST(IPPanelChecks, AddressesAreCheckedInOrderAndTheSecondDnsMayStayEmpty)
{
    struct IPCase {
        const char *text;
        bool accepted;
    } ips[] = { { "192.168.1.20", true }, { "09.1.2.3", true }, { "099.1.2.3", false }, { "256.1.2.3", false },
        { "1.2.3", false }, { "", false } };
    // A leading zero is accepted in a part of two digits, as in 09, but not in one of three, as in
    // 099. A part above 255, a missing part and an empty text are refused.
    for (const IPCase &c : ips)
        EXPECT_EQ(FunctionTools::isIP(std::string(c.text)), c.accepted) << c.text;

    // This record passes the check with its second DNS empty. The cases below change one field of
    // it at a time, so the key they get can only come from that field.
    const IPConfigInfo good = [] {
        IPConfigInfo r;
        r.isDisableDHCP = true;
        r.strIP = "192.168.1.20";
        r.strMask = "255.255.255.0";
        r.strGateway = "192.168.1.1";
        r.strDNS1 = "8.8.8.8";
        r.strDNS2 = "";
        return r;
    }();
    EXPECT_EQ(IPConfigView::fixedAddressProblem(good), nullptr);
    struct Case {
        OptText IPConfigInfo::*field;
        OptText value;
        const char *key;
    } cases[] = {
        { &IPConfigInfo::strIP, std::nullopt, "str_null_ip" },
        { &IPConfigInfo::strIP, "256.1.1.1", "str_error_ip" },
        { &IPConfigInfo::strMask, "", "str_null_subnet" },
        { &IPConfigInfo::strMask, "255.255.255", "str_error_subnet" },
        { &IPConfigInfo::strGateway, "", "str_null_gateway" },
        { &IPConfigInfo::strGateway, "192.168.1.099", "str_error_gateway" },
        { &IPConfigInfo::strDNS1, "", "str_null_main_dns" },
        { &IPConfigInfo::strDNS1, "dns", "str_error_main_dns" },
        { &IPConfigInfo::strDNS2, "8.8.4", "str_error_sub_dns" },
        { &IPConfigInfo::strDNS2, "8.8.4.4", nullptr },
    };
    for (const Case &c : cases) {
        IPConfigInfo r = good;
        // The field is a pointer to a member, which lets one table cover all five addresses. No
        // value and an empty text both stand for a missing entry.
        r.*c.field = c.value;
        const char *problem = IPConfigView::fixedAddressProblem(r);
        // The check returns null when nothing is wrong, and a std::string cannot be built from a
        // null pointer, so null becomes "none" on both sides.
        EXPECT_EQ(std::string(problem ? problem : "none"), std::string(c.key ? c.key : "none"))
            << c.value.value_or("(none)");
    }
    // The first failing field decides.
    IPConfigInfo both = good;
    both.strIP = "1.2.3";
    both.strDNS2 = "8.8";
    // Both the address and the second DNS are bad here. The address is checked earlier, so its key
    // is returned and the user sees one problem at a time.
    EXPECT_STREQ(IPConfigView::fixedAddressProblem(both), "str_error_ip");
}

TEST_F(IPPanelTest, DhcpToDhcpAndAnUnchangedFixedAddressSendNothing)
{
    ASSERT_TRUE(open());
    EXPECT_FALSE(panel->mCheck());
    EXPECT_EQ(imageNameOf(panel->imgAutoStatu()), QStringLiteral("btn_signle_checked.png"));
    EXPECT_FALSE(panel->tfIPaddr()->isEnabled());
    EXPECT_EQ(panel->IPConfigTableView()->height(), IPConfigView::kTableHeightDHCP);
    ASSERT_TRUE(save());
    // The panel was on DHCP and still is, so no write goes out, yet the user gets the success
    // alert and returns to the menu as after a real save.
    EXPECT_EQ(camera.seen(143), 0u);
    auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("StaticIpSuccess"));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);

    // The model is changed while the menu is showing; the next open() reads the camera again and
    // so finds the fixed address.
    setStatic();
    ASSERT_TRUE(open());
    EXPECT_TRUE(panel->mCheck());
    EXPECT_EQ(panel->IPConfigTableView()->height(), IPConfigView::kTableHeightFixed);
    EXPECT_EQ(panel->tfIPaddr()->text(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(panel->tfIPaddr()->isEnabled());
    ASSERT_TRUE(save());
    EXPECT_EQ(camera.seen(143), 0u);
    alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("StaticIpSuccess"));
}

TEST_F(IPPanelTest, AFixedAddressIsWrittenAndReadBack)
{
    ASSERT_TRUE(open());
    click(panel->btnManualDevideIP());
    EXPECT_TRUE(panel->mCheck());
    EXPECT_TRUE(panel->tfIPaddr()->isEnabled());
    // A three-part second DNS is refused before anything is sent.
    type({ "192.168.7.30", "255.255.255.0", "192.168.7.1", "8.8.8.8", "8.8.4" });
    // The button is clicked without save(), because the refused entry gives no result to wait for.
    click(panel->btnSave());
    auto alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("str_error_sub_dns"));
    EXPECT_EQ(camera.seen(143), 0u);

    // Only the second DNS is corrected. The other four fields must still hold what was typed,
    // since the refusal left the panel open.
    panel->tfDNS2()->setText(QStringLiteral("8.8.4.4"));
    ASSERT_TRUE(save());
    EXPECT_EQ(camera.seen(143), 1u);
    alert = widgetstest::takeShownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first, L("StaticIpSuccess"));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    const nlohmann::json ip = camera.model->setting("ip");
    EXPECT_EQ(ip["static"], true);
    EXPECT_EQ(ip["ip"], "192.168.7.30");
    EXPECT_EQ(ip["dns2"], "8.8.4.4");

    // Opened again: read from the camera.
    const size_t reads = camera.seen(142);
    ASSERT_TRUE(open());
    EXPECT_EQ(camera.seen(142), reads + 1);
    EXPECT_TRUE(panel->mCheck());
    EXPECT_EQ(panel->tfIPaddr()->text(), QStringLiteral("192.168.7.30"));
    EXPECT_EQ(panel->tfGateway()->text(), QStringLiteral("192.168.7.1"));
    EXPECT_EQ(panel->tfDNS2()->text(), QStringLiteral("8.8.4.4"));

    // DHCP and back to fixed: the fields come from the record, edits go.
    panel->tfIPaddr()->setText(QStringLiteral("10.0.0.9"));
    click(panel->btnAutoDevideIP());
    EXPECT_FALSE(panel->tfIPaddr()->isEnabled());
    EXPECT_TRUE(panel->tfIPaddr()->text().isEmpty());
    click(panel->btnManualDevideIP());
    EXPECT_EQ(panel->tfIPaddr()->text(), QStringLiteral("192.168.7.30"));

    // Back to DHCP: written as DHCP.
    click(panel->btnAutoDevideIP());
    ASSERT_TRUE(save());
    // The record holds a fixed address, so DHCP is a real change here and a second write goes out,
    // unlike the DHCP save that starts from DHCP.
    EXPECT_EQ(camera.seen(143), 2u);
    EXPECT_EQ(camera.model->setting("ip")["static"], false);
    ASSERT_TRUE(widgetstest::takeShownAlert());
}

TEST_F(IPPanelTest, AWriteTheDeviceDoesNotKnowSaysSoAndThePanelStays)
{
    sim::CommandScript script;
    // Only code 143 is made unknown. The read with 142 still works, so the panel opens as usual
    // and the failure comes at the save.
    script.unknown = { 143 };
    camera.commands.setScript(script);
    ASSERT_TRUE(open());
    click(panel->btnManualDevideIP());
    type({ "192.168.7.30", "255.255.255.0", "192.168.7.1", "8.8.8.8", "" });
    ASSERT_TRUE(save());
    // The request did reach the camera, so the failure text comes from its answer and not from a
    // check in the panel.
    EXPECT_EQ(camera.seen(143), 1u);
    EXPECT_EQ(lastToast(), LWithReason("noticeSetConfigFail", "noticeDeviceUnSupport"));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageIPConfig);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->tfIPaddr()->text(), QStringLiteral("192.168.7.30"));
    // The typed address stays in the fields for another try, but the record changes only with a
    // write that succeeded and so still says DHCP.
    EXPECT_FALSE(config->ipConfigInfo()->isDisableDHCP); // the record is unchanged
}

TEST_F(IPPanelTest, APictureOfBothOptionsInBothLanguages)
{
    setStatic();
    for (const char *lang : { "en", "cn" }) {
        configtest::loadLanguage(lang);
        ASSERT_TRUE(open());
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(delegate->window(), std::string("config_ip_fixed_") + lang);
        // The switch to DHCP is not saved, so the camera keeps its fixed address and the next
        // language starts from the same state.
        click(panel->btnAutoDevideIP());
        QCoreApplication::processEvents();
        wqtest::saveScreenPicture(delegate->window(), std::string("config_ip_dhcp_") + lang);
        // Going back shows the menu again, which the next open() needs for its click.
        click(panel->backButton());
    }
    Localization::load(QStringLiteral("en"));
}
