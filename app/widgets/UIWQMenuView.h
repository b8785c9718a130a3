// The pop-up menu's bubble: a rounded body with an arrow whose tip points at
// a rectangle of the host view, holding the entries in a list (stacked) or
// styled (side by side) layout. Shown on a transparent overlay that covers
// the host view and catches every tap outside the entry buttons; it grows
// out of the arrow's tip in 0.2 s, shrinks back into it when closed, and
// runs a pressed entry's action right after it starts closing.
//
// Frames are points in the host view's coordinates with their fractions
// (frameF()); the widget sits at the rounded frame. While it grows or
// shrinks it draws the bubble at its full size scaled into the current
// frame, and its opacity follows the animated alpha. Owned by its overlay,
// which goes away with it. Main thread only.
#pragma once

#include "app/widgets/UIWQMenuItem.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QVariantAnimation;
class UIButton;
class UIImageView;
class UILabel;

// One entry's view inside the content, with the parts it has (null when the
// entry lacks them).
class UIWQMenuEntryView : public QWidget {
    Q_OBJECT

public:
    explicit UIWQMenuEntryView(QWidget *parent)
        : QWidget(parent)
    {
    }
    QRectF frameF; // points, content coordinates
    UIButton *button = nullptr; // tag = the entry's index
    int tag = -1;
    UILabel *titleLabel = nullptr;
    UIImageView *imageView = nullptr;
    QWidget *badge = nullptr; // styled layout only
    QWidget *separator = nullptr; // between this entry and the next
};

// The content a layout builds: the entry views in the order of the list.
class UIWQMenuContentView : public QWidget {
    Q_OBJECT

public:
    explicit UIWQMenuContentView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }
    QRectF frameF; // points, menu view coordinates
    std::vector<UIWQMenuEntryView *> entries; // children
};

class UIWQMenuView : public QWidget {
    Q_OBJECT

public:
    using Items = std::vector<std::shared_ptr<UIWQMenuItem>>;

    enum ArrowDirection { ArrowNone = 0, ArrowUp = 1, ArrowDown = 2, ArrowLeft = 3, ArrowRight = 4 };

    static constexpr double kArrowSize = 12; // points
    static constexpr double kEdgeMargin = 5; // points kept from the host's edges
    static constexpr double kArrowShift = 20; // points, vertical arrows lie left of the anchor's centre
    static constexpr int kAnimationMs = 200;
    static constexpr int kLightBlueStyle = 100;
    // How far the styled titles may shrink in a narrowed strip (one size
    // for all) before one ends in an ellipsis, as a fraction of the font.
    static constexpr double kStyledTitleMinimumScale = 0.7;
    // A narrowed entry's picture and title one above the other, points.
    static constexpr double kStackedImageTop = 6;
    static constexpr double kStackedImageHeight = 25;
    static constexpr double kStackedTitleInset = 2;

    // Where a bubble with content of the given size goes for an anchor in a
    // host view of the given size.
    struct Placement {
        int arrowDirection = ArrowNone;
        double arrowPosition = 0; // points along the edge carrying the arrow
        QRectF contentFrame; // points, bubble coordinates
        QRectF frame; // points, host coordinates
    };
    static Placement placement(QSizeF content, QSizeF host, const QRectF &anchor);

    UIWQMenuView();
    ~UIWQMenuView() override;

    void showMenuInView(QWidget *host, const QRectF &fromRect, Items menuItems, int style);
    void showStyledMenuInView(QWidget *host, const QRectF &fromRect, Items menuItems, int style);
    // Places the bubble and its content for the anchor in the host view.
    void setupFrameInView(QWidget *host, const QRectF &fromRect);
    // The arrow's tip in the host view's coordinates.
    QPointF arrowPoint() const;
    // Closes the bubble, shrinking into the arrow when animated; the overlay
    // goes with it. A bubble already removed does nothing.
    void dismissMenu(bool animated);
    // Action of the entry buttons: closes with animation, then runs the
    // action of the entry at that index. An index outside the entries only
    // closes.
    void performAction(int tag);

    // Content builders (they first clear the view's children); null when
    // there are no entries. The styled strip is kept within the host view
    // it is shown in: its entries narrow and their titles shrink together,
    // then end in an ellipsis.
    UIWQMenuContentView *mkContentView();
    UIWQMenuContentView *styledContentView();

    // Pictures: the pressed entry's highlight and the list's separator line.
    static QImage selectedImage(QSizeF size);
    static QImage gradientLine(QSizeF size);
    // A left-to-right linear gradient; components are red, green, blue and
    // alpha per stop (0...1), locations 0...1.
    static QImage gradientImageWithSize(
        QSizeF size, const double *locations, const double *components, size_t count);

    // The bubble's shape and painting in a bounds rectangle (the arrow on
    // its edge, then the rounded body).
    QPainterPath bubblePath(const QRectF &bounds) const;
    void drawBackground(QPainter &painter, const QRectF &bounds) const;

    int arrowDirection() const { return arrowDirection_; }
    double arrowPosition() const { return arrowPosition_; }
    UIWQMenuContentView *contentView() const { return contentView_; }
    const Items &menuItems() const { return menuItems_; }
    int nStyle() const { return nStyle_; }
    UILabel *titleLabel() const { return titleLabel_; }
    // The frame now (animated) and the frame placed for the anchor.
    QRectF frameF() const { return frame_; }
    QRectF placedFrame() const { return placedFrame_; }
    double alpha() const { return alpha_; }
    QVariantAnimation *animation() const { return animation_; }
    bool isRemoved() const { return removed_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void present(QWidget *host, const QRectF &fromRect, Items menuItems, int style, bool styled);
    void clearContent();
    QFont titleFontOr(const QFont &fallback) const;
    UIButton *makeEntryButton(UIWQMenuEntryView *entry, int index, const QImage &highlight);
    void setFrame(const QRectF &frame);
    void animate(const QRectF &toFrame, double toAlpha, std::function<void()> done);
    void removeNow();

    int arrowDirection_ = ArrowNone;
    double arrowPosition_ = 0; // points
    UIWQMenuContentView *contentView_ = nullptr; // owned (child)
    Items menuItems_;
    int nStyle_ = 0;
    UILabel *titleLabel_ = nullptr; // in the content, the last styled title
    QRectF frame_; // points, host coordinates, as shown now
    QRectF placedFrame_; // points, host coordinates
    double alpha_ = 0; // 0...1
    QVariantAnimation *animation_ = nullptr; // owned (child) while running
    bool closing_ = false; // the shrinking animation runs
    bool removed_ = false; // taken out of the host view
    double fitWidth_ = 0; // points the styled content may take; 0: no limit
};
