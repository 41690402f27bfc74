#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <span>

class QAction;
class QPushButton;
class QToolBar;
class QWidget;

namespace gb {

// A button that shows a picture and no caption, with its tooltip.
struct PictureButton
{
    const char* tooltip;
    const char* picture;
};

// Adds the buttons to `toolbar` as actions named after the toolbar and their index from 1 ("tlbMain_1"), stores
// them in actions[1..], and calls `clicked` with the index of a clicked button.
void AddPictureButtons(QToolBar* toolbar, std::span<const PictureButton> buttons, std::span<QAction*> actions,
                       const std::function<void(int)>& clicked);

// A push button with a 32 x 32 picture and no caption.
QPushButton* MakePictureButton(QWidget* parent, const char* name, const PictureButton& button);

// Gives a button (or the toolbar button of an action) keys that the keyboard reaches it by, shown after its tooltip
// as "tooltip (keys)" when the tooltip appears; the tooltip text itself stays as it is. For an action, the keys
// become its shortcuts in `context`; for a widget they are only shown (the window binds them itself). A toolbar
// button also takes the keyboard focus by Tab and is pressed by Return, Enter or Space.
void GiveKeys(QToolBar* toolbar, QAction* action, const QList<QKeySequence>& keys,
              Qt::ShortcutContext context = Qt::WindowShortcut);
void ShowKeys(QWidget* button, const QList<QKeySequence>& keys);
// The key that closes a child window through its frame, as every window offers it.
inline const QKeySequence CloseKey {Qt::CTRL | Qt::Key_W};

// Lets Ctrl+W reach the window from every text box in it: on Linux a text box would otherwise take it to delete a
// word, and the window could not be closed by it while the cursor is in a box.
void LetCloseKeyPass(QWidget* window);
// The tooltip of a widget as it appears, with its keys.
QString ShownToolTip(const QWidget* widget);

// Gives a child window a fixed dialog border: its own size, a title and a close button, no minimise, maximise
// or resizing, and never shown maximised.
void GiveFixedDialogBorder(QWidget* window);

} // namespace gb
