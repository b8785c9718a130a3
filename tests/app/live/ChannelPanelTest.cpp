// The channel picker panel: labels, tags, shown and enabled buttons, and
// which buttons get the owner's action, for 0, 4, 36 and 37 channels.
#include "app/live/PlayerChnSelectPanel.h"
#include "app/widgets/UIButton.h"

#include <QTest>

#include <gtest/gtest.h>

// Each row gets a fresh panel, so no buttons or actions carry over, and real clicks on the visible
// buttons show which ones reach the action.
TEST(PlayerChnSelectPanel, LabelsEnablesAndWiresTheChannelsThereAre)
{
    // Shown and wired differ only past the 36 buttons: with 37 channels all 36 are shown and
    // enabled, yet a click on them must record nothing.
    const struct {
        uint32_t channels;
        int shown;
        int wired;
    } rows[] = {{0, 0, 0}, {4, 4, 4}, {36, 36, 36}, {37, 36, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.channels);
        PlayerChnSelectPanel panel;
        panel.resize(300, 300);
        panel.show();
        std::vector<int> tapped;
        panel.SetChnBtnTarget([&](UIButton *b) { tapped.push_back(PlayerChnSelectPanel::tagOf(b)); });
        EXPECT_TRUE(panel.btnArray().empty()); // before SetChannels: nothing to wire
        panel.SetChannels(row.channels, QStringLiteral("CH"));
        // The first call found no buttons, so the action is given again now that SetChannels has
        // filled the array.
        panel.SetChnBtnTarget([&](UIButton *b) { tapped.push_back(PlayerChnSelectPanel::tagOf(b)); });
        ASSERT_EQ(panel.btnArray().size(), 36u);
        EXPECT_EQ(panel.channels(), row.channels);
        // Tags and titles count from 1, the index from 0: with 4 channels, index 3 is CH4, the
        // last one shown.
        for (int i = 0; i < 36; ++i) {
            UIButton *b = panel.btnArray()[size_t(i)];
            EXPECT_EQ(PlayerChnSelectPanel::tagOf(b), i + 1);
            EXPECT_EQ(b->titleForState(UIButton::State::Normal), QStringLiteral("CH%1").arg(i + 1));
            EXPECT_EQ(b->isEnabled(), i < row.shown) << i;
            EXPECT_EQ(!b->isHidden(), i < row.shown) << i;
            if (!b->isHidden())
                QTest::mouseClick(b, Qt::LeftButton);
        }
        // Clicks go in index order, so 4 wired buttons must give exactly 1, 2, 3, 4; a button that
        // fired twice would also fail here.
        std::vector<int> expected;
        for (int i = 1; i <= row.wired; ++i)
            expected.push_back(i);
        EXPECT_EQ(tapped, expected);
    }
}
