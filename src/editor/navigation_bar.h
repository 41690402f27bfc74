#pragma once

#include <QWidget>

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
