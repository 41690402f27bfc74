#pragma once

#include <QList>
#include <QWidget>
#include <exception>
#include <functional>

class QLabel;
class QToolButton;

namespace gb {

class UserCursor;

// Steps the editor's cursor through the users: first, previous, next, last, and the position ("n van m").
// Moved() is raised after the operator has moved it; moves made by code are shown with Sync() and raise nothing.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    NavigationBar(UserCursor& source, QWidget* parent = nullptr);

    // Shows the cursor's current position, counted now.
    void Sync();
    // Told of a failure of the database while the bar moves or counts; the bar then stays where it was.
    std::function<void(const std::exception&)> Failed;
    // Asked before every move the operator makes; a move goes ahead only when it returns true.
    std::function<bool()> MayMove;
    // The buttons in the order of the bar, for the window's Tab order.
    QList<QWidget*> Buttons() const;

signals:
    void Moved();

private:
    void Step(void (UserCursor::*move)());

    UserCursor& m_source;
    QToolButton* m_first;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_last;
    QLabel* m_position;
};

} // namespace gb
