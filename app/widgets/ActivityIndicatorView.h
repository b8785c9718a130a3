// The spinning "busy" wheel of the phone toolkit: twelve spokes, one of them
// bright, turning while animating. Three looks: large white (37 points),
// white and grey (20 points). By default it hides itself while stopped, so
// a stopped indicator shows nothing. The web page view and the toast HUD
// use it. Owned by its Qt parent; main thread only.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class ActivityIndicatorView : public QWidget {
    Q_OBJECT

public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White, QWidget *parent = nullptr);

    Style style() const { return style_; }
    // 37 x 37 points for the large style, 20 x 20 for the others.
    static QSize sizeForStyle(Style style);
    QColor color() const;

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    void setHidesWhenStopped(bool hides);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    // The spoke drawn brightest, 0..11; advances every tick while animating.
    int phase() const { return phase_; }

    QSize sizeHint() const override { return sizeForStyle(style_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
    QTimer tick_; // turns the wheel, one spoke each 1/12 s
};
