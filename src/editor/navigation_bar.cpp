#include "navigation_bar.h"

#include "users/record_source.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace gb {
namespace {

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
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

NavigationBar::NavigationBar(RecordSource& source, QWidget* parent)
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
    layout->addWidget(m_position, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_last);

    connect(m_first, &QToolButton::clicked, this, [this] { Step(&RecordSource::MoveFirst); });
    connect(m_previous, &QToolButton::clicked, this, [this] { Step(&RecordSource::MovePrevious); });
    connect(m_next, &QToolButton::clicked, this, [this] { Step(&RecordSource::MoveNext); });
    connect(m_last, &QToolButton::clicked, this, [this] { Step(&RecordSource::MoveLast); });
    Sync();
}

void NavigationBar::Step(void (RecordSource::*move)())
{
    const std::size_t before = m_source.AbsolutePosition();
    (m_source.*move)();
    if (m_source.Eof() && m_source.RecordCount() > 0) {
        m_source.MoveLast(); // the bar never stands past the last row
    }
    Sync();
    if (m_source.AbsolutePosition() != before) {
        emit Moved();
    }
}

void NavigationBar::Sync()
{
    const auto count = static_cast<std::size_t>(m_source.RecordCount());
    const std::size_t position = m_source.AbsolutePosition();
    m_position->setText(m_source.Eof() ? QString("- van %1").arg(count)
                                       : QString("%1 van %2").arg(position + 1).arg(count));
    m_first->setEnabled(count > 0 && position > 0);
    m_previous->setEnabled(count > 0 && position > 0);
    m_next->setEnabled(position + 1 < count);
    m_last->setEnabled(position + 1 < count);
}

} // namespace gb
