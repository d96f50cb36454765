#ifndef SYNCFOLDERWIDGET_H
#define SYNCFOLDERWIDGET_H

#include <QWidget>

class SyncFolder;

// One folder's card as a stand-alone widget (the settings dialog shows the
// folder it edits this way). A picture only: its buttons take no input.
class SyncFolderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SyncFolderWidget(QWidget* parent = nullptr);

    // Does not repaint: the card is drawn at the next paint.
    void setSyncFolder(SyncFolder* folder);
    SyncFolder* syncFolder() const { return m_folder; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SyncFolder* m_folder = nullptr;
    int m_cursorShape = 0;
};

#endif // SYNCFOLDERWIDGET_H
