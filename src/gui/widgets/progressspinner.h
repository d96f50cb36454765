#ifndef PROGRESSSPINNER_H
#define PROGRESSSPINNER_H

#include <QColor>
#include <QWidget>

// A turning ring of twelve capsules that shows that a result is awaited.
class ProgressSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressSpinner(QWidget* parent = nullptr);

    void setSize(int width, int height);
    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

    int angle() const { return m_angle; }
    int animationDelay() const { return m_delay; }
    bool isAnimated() const { return m_timerId != -1; }

    // The capsule geometry for a widget of the given side, as painted.
    struct Capsule {
        int outerRadius;
        int innerRadius;
        int width;
        int height;
        int cornerRadius;
    };
    static Capsule capsuleFor(int side);

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(QColor color);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width = 140;
    int m_height = 140;
    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 100;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::blue;
};

#endif // PROGRESSSPINNER_H
