#ifndef FLOWLAYOUT_H
#define FLOWLAYOUT_H

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items in rows like words in a paragraph, wrapping at the right
// edge. The first item it is given (the text input) always stays last, so
// chips added later come before it.
class FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    int horizontalGap() const;
    int verticalGap() const;

private:
    int placeItems(const QRect& rect, bool measureOnly) const;
    int parentSpacing(QStyle::PixelMetric metric) const;
    int itemSpacing(QLayoutItem* item, int gap, Qt::Orientation orientation) const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

#endif // FLOWLAYOUT_H
