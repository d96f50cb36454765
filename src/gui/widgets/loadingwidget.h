#ifndef LOADINGWIDGET_H
#define LOADINGWIDGET_H

#include <QWidget>

class QLabel;
class ProgressSpinner;

// A window-wide overlay that dims what lies beneath and shows, in a white
// box, a spinner and three lines of text while long work runs.
class LoadingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingWidget(QWidget* parent = nullptr);
    ~LoadingWidget() override;

    void showLoading(const QString& text, const QString& info, const QString& moreInfo);
    void hideLoading();

    ProgressSpinner* spinner() const { return m_spinner; }

private:
    QWidget* m_dimLayer;
    QWidget* m_contentLayer;
    QWidget* m_box;
    ProgressSpinner* m_spinner;
    QLabel* m_text;
    QLabel* m_info;
    QLabel* m_moreInfo;
};

#endif // LOADINGWIDGET_H
