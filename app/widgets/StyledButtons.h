// The seven button styles of the screens. They differ only in where they put
// their image and title: each lets the ordinary button lay itself out, then
// sets the image and title frames from its own size (W x H, points):
//
//   UIWQImageButton         square image at the left edge, title right of it
//   UIWQMiniImageButton     image at the top centre, small title under it
//   UIWQGoButton            title from the left edge, image at the right end
//   UIWQAlarmButtun         image above a small title, the pair centred
//   UIWQStyleButton         the ordinary layout, rounded corners, a style tag
//   UIWQDemoButton          image filling the button, title over its right part
//   UIWQDropDownManuButton  centred square image, no title
//
// Each class also offers its layout as a pure function of the size
// (frameFor), which the layout pass applies. Owned by their Qt parent; main
// thread only.
#pragma once

#include "app/widgets/UIButton.h"

#include <cstdint>

// Image and title frames inside a button of some size.
struct ButtonFrames {
    QRectF image;
    QRectF title;
};

class UIWQImageButton : public UIButton {
    Q_OBJECT
public:
    explicit UIWQImageButton(QWidget *parent = nullptr);
    static ButtonFrames frameFor(QSizeF size);

protected:
    void layoutSubviews() override;
};

class UIWQMiniImageButton : public UIButton {
    Q_OBJECT
public:
    explicit UIWQMiniImageButton(QWidget *parent = nullptr);
    // The size of the small title under the picture (a tool bar's kind of
    // text: a control laid out like these buttons takes it too).
    static constexpr int kTitlePixelSize = 13;
    // The height of that many lines of a font.
    static double linesHeight(const QFont &font, int lines);
    // The picture takes 0.7 of the height, the title the rest, but never
    // less than titleHeight: the picture gives way to it.
    static ButtonFrames frameFor(QSizeF size, double titleHeight = 0);
    // Room under the picture for that many lines of the title's font (0,
    // the default: only the 0.3 of the height), so that a title the row
    // is too narrow for goes on a second line rather than shrinking.
    void setTitleLines(int lines);
    // The height of that many lines of the title's font.
    double titleLinesHeight(int lines) const;

protected:
    void layoutSubviews() override;

private:
    int titleLines_ = 0;
};

class UIWQGoButton : public UIButton {
    Q_OBJECT
public:
    explicit UIWQGoButton(QWidget *parent = nullptr);
    static ButtonFrames frameFor(QSizeF size);

protected:
    void layoutSubviews() override;
};

class UIWQAlarmButtun : public UIButton {
    Q_OBJECT
public:
    explicit UIWQAlarmButtun(QWidget *parent = nullptr);
    static ButtonFrames frameFor(QSizeF size);

protected:
    void layoutSubviews() override;
};

class UIWQStyleButton : public UIButton {
    Q_OBJECT
public:
    explicit UIWQStyleButton(QWidget *parent = nullptr);
    // Set by the device-list cell to tell its buttons apart; not read here.
    int32_t nStyle() const { return nStyle_; }
    void setNStyle(int32_t style) { nStyle_ = style; }

protected:
    void layoutSubviews() override;

private:
    int32_t nStyle_ = 0;
};

class UIWQDemoButton : public UIButton {
    Q_OBJECT
public:
    explicit UIWQDemoButton(QWidget *parent = nullptr);
    static ButtonFrames frameFor(QSizeF size);

protected:
    void layoutSubviews() override;
};

class UIWQDropDownManuButton : public UIButton {
    Q_OBJECT
public:
    explicit UIWQDropDownManuButton(QWidget *parent = nullptr);
    // The title frame is empty: the title is hidden.
    static ButtonFrames frameFor(QSizeF size);

protected:
    void layoutSubviews() override;
};
