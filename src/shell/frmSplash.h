#pragma once

#include <QWidget>

class QLabel;

namespace gb {

// The splash window at start-up, and the about window: white, frameless, the logo with the program title,
// the version and a notice. A key press or a click on the logo closes it.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    frmSplash();

    void Form_Load();
    // True once the window has been painted.
    bool Painted() const { return m_painted; }

    QLabel* imgLogo;
    QLabel* Label1;
    QLabel* lblVersion;
    QLabel* lblWarning;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_painted = false;
};

// major.minor.revision of the running program.
QString ProgramVersion();

} // namespace gb
