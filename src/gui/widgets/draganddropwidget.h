#ifndef DRAGANDDROPWIDGET_H
#define DRAGANDDROPWIDGET_H

#include <QStringList>
#include <QWidget>

// The drop area of the main window: a folder dragged onto it from the file
// manager becomes a new sync folder (droppedUrl). Files are refused.
class DragAndDropWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DragAndDropWidget(QWidget* parent = nullptr);

signals:
    void droppedUrls(QStringList uris);
    void droppedUrl(QString url);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool ignoresDrags() const;
    void applyStyle(const QString& style);

    QString m_dropStyle;
    QString m_savedStyle;
};

#endif // DRAGANDDROPWIDGET_H
