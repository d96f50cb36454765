#ifndef CLICKABLEWIDGETS_H
#define CLICKABLEWIDGETS_H

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QWidget>

// Small subclasses of standard widgets that turn presses and certain keys
// into parameterless signals, so that a form can react to a click on a plain
// container, a group box or a label, or to Return, Space and Tab in a text
// field, without an event filter of its own.

class ClickableWidgets : public QWidget
{
    Q_OBJECT
public:
    explicit ClickableWidgets(QWidget* parent = nullptr);
signals:
    void onMouseClicked();
public slots:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ClickableGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit ClickableGroupBox(QWidget* parent = nullptr);
signals:
    void onMouseClicked();
public slots:
    void mousePressEvent(QMouseEvent* event) override;
};

class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
signals:
    void onMouseClicked();
public slots:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class ClickableListView : public QListView
{
    Q_OBJECT
public:
    explicit ClickableListView(QWidget* parent = nullptr);
signals:
    void mouseReleased();
public slots:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class ClickableTableView : public QTableView
{
    Q_OBJECT
public:
    explicit ClickableTableView(QWidget* parent = nullptr);
signals:
    void mouseReleased();
public slots:
    void mouseMoveEvent(QMouseEvent* event) override;
};

#endif // CLICKABLEWIDGETS_H
