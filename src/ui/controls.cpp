#include "controls.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolBar>

namespace gb {

void AddPictureButtons(QToolBar* toolbar, std::span<const PictureButton> buttons, std::span<QAction*> actions,
                       const std::function<void(int)>& clicked)
{
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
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
    window->setFixedSize(window->sizeHint().expandedTo(window->minimumSize()));
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                            | Qt::MSWindowsFixedSizeDialogHint);
        sub->adjustSize();
    }
}

} // namespace gb
