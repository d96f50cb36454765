#ifndef TAGNAMEWIDGET_H
#define TAGNAMEWIDGET_H

#include <QPushButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSignalMapper;

// The "x" of a name chip. It never takes the focus from the text input.
class TagNameButton : public QPushButton
{
public:
    TagNameButton(const QString& text, const QString& name, QWidget* parent = nullptr);
    ~TagNameButton() override;

private:
    QString m_name;
};

// A small chip with a recipient's name and an "x" that reports the
// recipient's id for removal. Built in two steps: construct, connect
// removeItem, then createTag().
class TagNameWidget : public QWidget
{
    Q_OBJECT

public:
    TagNameWidget(const QString& name, const QString& removeId, QWidget* parent = nullptr);
    ~TagNameWidget() override;

    void createTag();
    QString removeId() const { return m_removeId; }
    TagNameButton* button() const { return m_button; }
    QLabel* label() const { return m_label; }

signals:
    void removeItem(QString removeId);

public slots:
    void onRemove(QString removeId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_removeId;
    QSignalMapper* m_mapper;
    TagNameButton* m_button = nullptr;
    QLabel* m_label = nullptr;
    QHBoxLayout* m_layout;
};

#endif // TAGNAMEWIDGET_H
