#pragma once

#include <QWidget>

namespace gb {

class IniComponent;

// The child windows a window may ask for. Each kind exists at most once.
enum class WindowKind
{
    Lijst, // the user list
    Users, // the user editor
    Levels, // the rights of the access levels
    Setup, // the program settings
    Wijzigingen // the change log
};

// What a window needs of the window that holds it, without knowing that window: another window, opened or
// brought forward; and its own closing. The main window is the host; tests may hand their own.
class WindowHost
{
public:
    virtual ~WindowHost() = default;

    // The open window of this kind, or nullptr.
    virtual QWidget* OpenWindow(WindowKind kind) const = 0;
    // Brings the open window of this kind forward, or makes one, runs its load handler and shows it. nullptr
    // when it could not load (it has told the operator why).
    virtual QWidget* ShowWindow(WindowKind kind) = 0;
    // Brings an open window forward.
    virtual void Activate(QWidget* window) = 0;
    // Lets an open window fill the host.
    virtual void Maximise(QWidget* window) = 0;
    // Closes (unloads) a window, running its closing handler.
    virtual void Unload(QWidget* window) = 0;
    // The host's INI file instance, through which the settings file is read and written.
    virtual IniComponent& iniCon() = 0;

    // Typed forms of the above, for a window class that names its kind as `Kind`.
    template<class Window> Window* Open() const { return qobject_cast<Window*>(OpenWindow(Window::Kind)); }
    template<class Window> Window* Show() { return qobject_cast<Window*>(ShowWindow(Window::Kind)); }
};

} // namespace gb
