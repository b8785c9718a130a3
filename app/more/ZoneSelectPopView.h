// The relay zone choice: the first-run pop-up that asks users whose language
// is not Chinese where they are, so that the connection core tries the relay
// servers of that region. Thirteen rows, row index = zone index (0 lets the
// core choose). Picking a row stores the index at once (LibContext, kept
// across runs) and closes the pop-up; there is no other way out. The More
// tab's zone page uses the same rows (ZoneTableViewCell, zoneList()).
//
// The program installs it as the main tab controller's zone pop-up
// (MainTabViewController::installZoneSelectPopup), shown in its did-appear
// step right after the device-list guide; showOnFirstRun() keeps the per-version key itself for a
// caller without one. Main thread only.
#pragma once

#include "WQSDK/connect/ZoneInfo.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QScrollArea;
class UIImageView;
class UILabel;

// One zone row: a title, a description under it and a selection mark.
class ZoneTableViewCell : public QWidget {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 50;

    explicit ZoneTableViewCell(QWidget *parent = nullptr);

    void setZoneInfo(const ZoneInfo *info);
    void setCheck(bool checked);
    bool isChecked() const;
    // Sets the frame (points, in the parent) and lays the parts out.
    void initInterface(const QRectF &frame);

    UILabel *lblTitle() const { return lblTitle_; }
    UILabel *lblDesc() const { return lblDesc_; }
    UIImageView *ivSelection() const { return ivSelection_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *vContainer_;
    UILabel *lblTitle_;
    UILabel *lblDesc_;
    UIImageView *ivSelection_;
};

class ZoneSelectPopView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kZoneCount = 13;

    // The zones in row order, their texts in the current language.
    static std::vector<ZoneInfo> zoneList();

    // A pop-up over the whole window (the parent), reading the stored zone.
    explicit ZoneSelectPopView(QWidget *window);
    static ZoneSelectPopView *popviewWithframe(QWidget *window) { return new ZoneSelectPopView(window); }

    // Shows the pop-up over the window once per application version (the
    // user default "devlist<version>", which this sets) and only when the
    // first preferred language is not Chinese; the pop-up, or null.
    static ZoneSelectPopView *showOnFirstRun(QWidget *window);
    // Whether a first preferred language counts as Chinese on this system
    // version: "zh-Hans" or "zh-Hant" below 8, any text holding "zh" from 8.
    static bool isChineseLanguage(const QString &language, bool systemVersion8OrLater);

    // Stores the zone index for the connection core.
    void onZoonSelectChange(int64_t index);
    // A row was picked: stores its zone and closes the pop-up.
    void selectRow(int row);

    int64_t nZoonSelect() const { return nZoonSelect_; }
    ZoneTableViewCell *cellAt(int row) const;
    UILabel *titleLabel() const { return titleLabel_; }
    QScrollArea *zoneSelectTableview() const { return zoneSelectTableview_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The clear rest of the pop-up takes every touch.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int64_t nZoonSelect_ = 0;
    std::vector<ZoneInfo> zoneList_;
    QScrollArea *zoneSelectTableview_;
    QWidget *rows_;
    std::vector<ZoneTableViewCell *> cells_;
    QWidget *titleBG_;
    UILabel *titleLabel_;
};
