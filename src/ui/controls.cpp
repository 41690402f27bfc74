/*
 * Keyboard and picture-button helpers. One KeyHints filter per owner widget serves every widget
 * installed under it. It shows tooltips with the keys stored in a dynamic property, presses a
 * button on Return or Enter, and turns a text box's claim on Ctrl+W back so the window's shortcut
 * fires. GiveKeys and ShowKeys install the filter on buttons, LetCloseKeyPass on text boxes, and
 * AddPictureButtons and MakePictureButton build the picture-only buttons.
 */
#include "controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolBar>
#include <QToolTip>

namespace gb {
namespace {

// The dynamic property holding a button's keys as text, read back whenever its tooltip is shown.
constexpr const char* KeysProperty = "gbKeys";

// Shows a button's keys after its tooltip, and presses a toolbar button with Return or Enter.
class KeyHints : public QObject
{
public:
    using QObject::QObject;

    // Reuses the filter already among the owner's children, or makes one parented to the owner so
    // it is deleted with it; each owner thus has one filter however many widgets it watches.
    static KeyHints* Instance(QObject* owner)
    {
        // Without a meta-object of its own it cannot be told apart by findChild; the type decides.
        for (QObject* child : owner->children()) {
            if (auto* hints = dynamic_cast<KeyHints*>(child)) {
                return hints;
            }
        }
        return new KeyHints(owner);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->type() == QEvent::ToolTip) {
            // Returning true stops Qt's default tooltip, which would show the text without the
            // keys.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ShownToolTip(widget), widget);
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_W)) {
            // Ignoring the override tells Qt the text box does not want Ctrl+W as a key press, so
            // the shortcut goes to the window; returning true keeps the box from accepting it
            // again.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = qobject_cast<QAbstractButton*>(watched);
            // Only Return and Enter are handled here; Space is left to the button itself.
            if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QString KeysText(const QList<QKeySequence>& keys)
{
    QStringList texts;
    for (const QKeySequence& key : keys) {
        texts << key.toString(QKeySequence::NativeText);
    }
    // For example F2 and Ctrl+N give "F2, Ctrl+N".
    return texts.join(", ");
}

} // namespace

void GiveKeys(QToolBar* toolbar, QAction* action, const QList<QKeySequence>& keys, Qt::ShortcutContext context)
{
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    // When the action has no button on this toolbar, it only gets its shortcuts.
    if (QWidget* button = toolbar->widgetForAction(action)) {
        // StrongFocus lets Tab reach the toolbar button, which is then pressed by the filter's
        // Return or Enter.
        button->setFocusPolicy(Qt::StrongFocus);
        ShowKeys(button, keys);
    }
}

void ShowKeys(QWidget* button, const QList<QKeySequence>& keys)
{
    button->setProperty(KeysProperty, KeysText(keys));
    // Here the filter belongs to the button itself.
    button->installEventFilter(KeyHints::Instance(button));
}

void LetCloseKeyPass(QWidget* window)
{
    for (QWidget* box : window->findChildren<QWidget*>()) {
        if (box->inherits("QLineEdit") || box->inherits("QPlainTextEdit") || box->inherits("QComboBox")) {
            // Only boxes that exist at the time of the call get the filter, and all of them share
            // the window's one filter.
            box->installEventFilter(KeyHints::Instance(window));
        }
    }
}

QString ShownToolTip(const QWidget* widget)
{
    const QString keys = widget->property(KeysProperty).toString();
    // A tooltip "Opslaan" with keys "Ctrl+S" shows "Opslaan (Ctrl+S)"; with no keys the tooltip is
    // unchanged.
    return keys.isEmpty() ? widget->toolTip() : widget->toolTip() + " (" + keys + ")";
}

void AddPictureButtons(QToolBar* toolbar, std::span<const PictureButton> buttons, std::span<QAction*> actions,
                       const std::function<void(int)>& clicked)
{
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Indices start at 1, so actions needs buttons.size() + 1 slots and slot 0 is never
        // written: six buttons fill a seven-slot array.
        const int index = static_cast<int>(i) + 1;
        QAction* action = toolbar->addAction(QIcon(buttons[i].picture), QString());
        action->setObjectName(QString("%1_%2").arg(toolbar->objectName()).arg(index));
        action->setToolTip(buttons[i].tooltip);
        QObject::connect(action, &QAction::triggered, toolbar, [clicked, index] { clicked(index); });
        actions[index] = action;
    }
}

QPushButton* MakePictureButton(QWidget* parent, const char* name, const PictureButton& button)
{
    auto* pushButton = new QPushButton(parent);
    pushButton->setObjectName(name);
    pushButton->setIcon(QIcon(button.picture));
    pushButton->setIconSize(QSize(32, 32));
    pushButton->setToolTip(button.tooltip);
    pushButton->setMinimumSize(56, 44);
    return pushButton;
}

void GiveFixedDialogBorder(QWidget* window)
{
    // Fixes the window at its size hint, but never below its minimum size.
    window->setFixedSize(window->sizeHint().expandedTo(window->minimumSize()));
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                            | Qt::MSWindowsFixedSizeDialogHint);
        // Resizes the frame around the newly fixed content.
        sub->adjustSize();
    }
}

} // namespace gb
