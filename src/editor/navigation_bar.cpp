/*
 * Builds a row of four step buttons around a position label and drives a UserCursor through them.
 * A click and the matching Alt shortcut both end in Step. Step asks MayMove, moves the cursor
 * through a member pointer, reports failures to Failed and then calls Sync. Sync reads the
 * cursor's place again to set the label and enable the buttons, so it must also run after moves
 * made elsewhere. Moved is emitted only for a step that leaves the cursor off Eof.
 */
#include "navigation_bar.h"

#include "ui/controls.h"
#include "users/user_cursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <array>

namespace gb {
namespace {

// An arrow is shown only when the text is empty: first and last pass text with NoArrow, while
// previous and next pass an empty text with an arrow. StrongFocus lets Tab reach the auto-raised
// buttons.
QToolButton* MakeButton(QWidget* parent, const char* name, Qt::ArrowType arrow, const QString& text,
                        const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tooltip);
    if (text.isEmpty()) {
        button->setArrowType(arrow);
    }
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

NavigationBar::NavigationBar(UserCursor& source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    setObjectName("sdbUsers");
    m_first = MakeButton(this, "sdbUsers_First", Qt::NoArrow, "|◀", "Eerste gebruiker");
    m_previous = MakeButton(this, "sdbUsers_Previous", Qt::LeftArrow, {}, "Vorige gebruiker");
    m_next = MakeButton(this, "sdbUsers_Next", Qt::RightArrow, {}, "Volgende gebruiker");
    m_last = MakeButton(this, "sdbUsers_Last", Qt::NoArrow, "▶|", "Laatste gebruiker");
    m_position = new QLabel(this);
    m_position->setObjectName("sdbUsers_Position");
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setFrameShape(QFrame::StyledPanel);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    // Stretch 1 gives the label all the width the four buttons leave.
    layout->addWidget(m_position, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_last);

    const std::array<std::pair<QToolButton*, QKeySequence>, 4> keys = {{
        {m_first, QKeySequence(Qt::ALT | Qt::Key_Home)},
        {m_previous, QKeySequence(Qt::ALT | Qt::Key_PageUp)},
        {m_next, QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {m_last, QKeySequence(Qt::ALT | Qt::Key_End)},
    }};
    for (const auto& entry : keys) {
        QToolButton* button = entry.first;
        const QKeySequence& key = entry.second;
        // The keys work anywhere in the window that holds the bar.
        auto* shortcut = new QShortcut(key, parent ? parent : this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            // A disabled button ignores its shortcut, so Alt+Home does nothing while the first
            // button is grey.
            if (button->isEnabled()) {
                button->click();
            }
        });
        ShowKeys(button, {key});
    }
    connect(m_first, &QToolButton::clicked, this, [this] { Step(&UserCursor::MoveFirst); });
    connect(m_previous, &QToolButton::clicked, this, [this] { Step(&UserCursor::MovePrevious); });
    connect(m_next, &QToolButton::clicked, this, [this] { Step(&UserCursor::MoveNext); });
    connect(m_last, &QToolButton::clicked, this, [this] { Step(&UserCursor::MoveLast); });
    Sync();
}

QList<QWidget*> NavigationBar::Buttons() const
{
    return {m_first, m_previous, m_next, m_last};
}

void NavigationBar::Step(void (UserCursor::*move)())
{
    // An empty MayMove lets every step through; one that returns false stops the step before the
    // cursor is touched and before Sync runs.
    if (MayMove && !MayMove()) {
        return;
    }
    // The window shows the row the cursor stands on afterwards, also when another program took away the row the
    // step went to and the cursor stayed: what was typed is dropped, as the operator agreed.
    bool moved = false;
    try {
        (m_source.*move)();
        // A step that runs off the end leaves Eof true, which counts as not moved, so Moved stays
        // silent.
        moved = !m_source.Eof();
    } catch (const std::exception& error) {
        if (Failed) {
            Failed(error);
        }
    }
    // Runs after a failure too, so the label and buttons match wherever the cursor ended up.
    Sync();
    if (moved) {
        emit Moved();
    }
}

void NavigationBar::Sync()
{
    UserCursor::Place place;
    try {
        place = m_source.Where();
    } catch (const std::exception& error) {
        if (Failed) {
            Failed(error);
        }
        // When the place cannot be read, all four buttons go grey, so no step is tried on a cursor
        // that cannot be counted.
        m_position->setText("- van -");
        for (QToolButton* button : {m_first, m_previous, m_next, m_last}) {
            button->setEnabled(false);
        }
        return;
    }
    // The position is zero-based: position 0 of count 5 shows "1 van 5", and no position shows "-
    // van 5".
    m_position->setText(place.position ? QString("%1 van %2").arg(*place.position + 1).arg(place.count)
                                       : QString("- van %1").arg(place.count));
    // before enables first and previous, and after enables next and last, so with before true and
    // after false only the left pair works.
    m_first->setEnabled(place.before);
    m_previous->setEnabled(place.before);
    m_next->setEnabled(place.after);
    m_last->setEnabled(place.after);
}

} // namespace gb
