// The panorama live view's two pop-up strips of image buttons: the view-mode
// picker (PanoModeView: renderer view modes plus a flip item) and the
// mount-type picker (CamTypePopView: mount types 1 and 2).
//
// Both are passive: an item is a button whose tag is the value it stands
// for (the renderer's view-mode number, 13 for the flip item; the camera
// type). The owner adds one action for all items, tells the picker which
// item shows as selected, and places, shows and removes the strip itself;
// a new frame lays the items out again. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class UIButton;

// What both strips share: the look (white at 0.2, alpha 0.8, round corners),
// the items by tag, one action for all of them, and the selection.
class PanoPickerStrip : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(UIButton *item)>;

    // Every item (touch-up-inside) calls action with itself.
    void addTarget(Action action);
    // Deselects the item of currentIndex, selects the item of tag (either
    // may not exist) and keeps tag as currentIndex.
    virtual void selecteItemAtIndex(int tag);

    const std::map<int, UIButton *> &modes() const { return modes_; }
    UIButton *item(int tag) const;
    // The value an item stands for (-1 for a button that is no item).
    static int tagOf(const UIButton *item);
    int currentIndex() const { return currentIndex_; }
    int fixType() const { return fixType_; }

protected:
    explicit PanoPickerStrip(QWidget *parent);
    // One item: the images "<prefix>_<tag>_normal" and "_selected", as the
    // button's background picture or its picture.
    UIButton *buttonWithTag(const char *prefix, int tag, bool background);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    virtual void layoutSubviews() = 0;

    std::map<int, UIButton *> modes_;
    int fixType_ = 0;
    int currentIndex_ = 0;
};

class PanoModeView : public PanoPickerStrip {
    Q_OBJECT
public:
    static constexpr int kSide = 40;  // an item's side
    static constexpr int kFlipTag = 13;

    // A picker laid out for the mount type with item 0 selected.
    static PanoModeView *panoModeViewWithType(int type, QWidget *parent = nullptr);

    // The items the mount type offers, first to last (the flip item last).
    static std::vector<int> itemsFor(int fixType, bool demo);

    // Tag 13 only shows the flip state (isRe) on the flip item.
    void selecteItemAtIndex(int tag) override;

    void setFixType(int type);
    void setIsDemo(bool demo);
    bool isDemo() const { return isDemo_; }
    void setIsRe(bool re) { isRe_ = re; }
    bool isRe() const { return isRe_; }

protected:
    explicit PanoModeView(QWidget *parent);
    void layoutSubviews() override;

private:
    bool isDemo_ = false;
    bool isRe_ = false;
};

class CamTypePopView : public PanoPickerStrip {
    Q_OBJECT
public:
    // A picker with nothing selected (currentIndex 0, which has no item).
    static CamTypePopView *camtypePopview(QWidget *parent = nullptr);
    void setFixType(int type) { fixType_ = type; }

protected:
    explicit CamTypePopView(QWidget *parent);
    void layoutSubviews() override;
};
