#pragma once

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

// Gives a child window a fixed dialog border: its own size, a title and a close button, no minimise, maximise
// or resizing, and never shown maximised.
void GiveFixedDialogBorder(QWidget* window);

} // namespace gb
