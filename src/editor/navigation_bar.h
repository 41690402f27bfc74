#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace gb {

class RecordSource;

// Steps a record source through its rows: first, previous, next, last, and the position. Moved() is raised
// after the operator has moved it; moves made by code are shown with Sync() and raise nothing.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    NavigationBar(RecordSource& source, QWidget* parent = nullptr);

    // Shows the source's current position.
    void Sync();
    // Asked before every move the operator makes; a move goes ahead only when it returns true.
    std::function<bool()> MayMove;
    // The buttons in the order of the bar, for the window's Tab order.
    QList<QWidget*> Buttons() const;

signals:
    void Moved();

private:
    void Step(void (RecordSource::*move)());

    RecordSource& m_source;
    QToolButton* m_first;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_last;
    QLabel* m_position;
};

} // namespace gb
