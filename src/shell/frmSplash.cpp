/*
 * Builds the frameless white window shown at start-up and as the about window: a logo label across
 * the top, the title laid over the logo's bottom edge, the version beside the title and a notice
 * below. Form_Load fills in the version and centres the window. A paint sets the flag that
 * start-up waits on. Any key, or a mouse release on the logo seen through an event filter on that
 * label, closes the window, and WA_DeleteOnClose then deletes it.
 */
#include "frmSplash.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

namespace gb {
namespace {

// The window's client area, 9555 x 6015 twips at 15 twips a pixel; the logo fills the top 5385 twips.
constexpr QSize ClientSize(637, 401);
constexpr int LogoHeight = 359;

// Makes a label whose font tries the families in order, so a desktop without the first falls back
// to the next.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QStringList& families, qreal points,
                  QFont::Weight weight, bool italic = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setWeight(weight);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}

} // namespace

QString ProgramVersion()
{
    return QString("%1.%2.%3").arg(GB_VERSION_MAJOR).arg(GB_VERSION_MINOR).arg(GB_VERSION_PATCH);
}

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("frmSplash");
    // Closing deletes the window, so anyone keeping a pointer to it needs a guarding pointer, as
    // frmMain's QPointer is.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFixedSize(ClientSize);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The window must be able to take the keyboard, or keyPressEvent would never see the key that
    // closes it.
    setFocusPolicy(Qt::StrongFocus);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    // The logo is rendered at exactly the label's size, so it is scaled to fit rather than
    // cropped.
    imgLogo->setPixmap(QIcon(":/icons/logo.svg").pixmap(QSize(ClientSize.width(), LogoHeight)));
    imgLogo->setGeometry(0, 0, ClientSize.width(), LogoHeight);
    // Without this filter the label would take the click itself and the window would not see it.
    imgLogo->installEventFilter(this);

    const QStringList display = {"Arial Black", "DejaVu Sans", "Sans Serif"};
    const QStringList plain = {"Arial", "DejaVu Sans", "Sans Serif"};
    Label1 = MakeLabel(this, "Label1", "Gebruikersbeheer", display, 36, QFont::Black);
    Label1->setStyleSheet("color: white; background: transparent;");
    Label1->adjustSize();
    // adjustSize gives the title its natural height h, so its top lands at 359 - h - 6 and its
    // bottom 6 pixels above the logo's lower edge.
    Label1->move(24, LogoHeight - Label1->height() - 6);

    lblVersion = MakeLabel(this, "lblVersion", "Versie", plain, 12, QFont::Bold);
    lblVersion->setStyleSheet("color: white; background: transparent;");
    // The version starts 16 pixels right of the title; its 24-pixel box ends about 10 pixels above
    // the title's bottom.
    lblVersion->setGeometry(Label1->geometry().right() + 16, Label1->geometry().bottom() - 34, 140, 24);

    lblWarning = MakeLabel(this, "lblWarning",
                           "Wijzigingen gelden voor iedereen die de studiosoftware op deze server gebruikt.", plain,
                           8.25, QFont::Bold, true);
    lblWarning->setGeometry(12, LogoHeight + 10, ClientSize.width() - 24, 24);
}

void frmSplash::Form_Load()
{
    lblVersion->setText(ProgramVersion());
    // With no primary screen the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void frmSplash::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Set after the base paint; Start polls this flag to know the splash has been seen.
    m_painted = true;
}

void frmSplash::keyPressEvent(QKeyEvent*)
{
    close();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgLogo && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace gb
