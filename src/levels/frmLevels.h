#pragma once

#include "components/ini_component.h"
#include "levels/rights.h"
#include "ui/window_host.h"

#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace gb {

struct AppState;
struct Services;
class Encryptie;

// The rights of the access levels DJ-1, DJ-2, DJ-3 and BOSS: ten rights each, as a table of check boxes.
// Leaving by its button saves them; closing it otherwise saves nothing.
class frmLevels : public QWidget
{
    Q_OBJECT
public:
    static constexpr WindowKind Kind = WindowKind::Levels;

    frmLevels(AppState& state, Services& services, WindowHost& host);
    ~frmLevels() override;

    // Reads the stored rights. False when there is no database folder; the operator has been told.
    bool Form_Load();
    void cmdStop_Click();

    // The check boxes of each right, indexed by level: chkLive[0] is DJ-1's right "Live".
    std::array<std::array<QCheckBox*, LevelCount>, RightCount> rights {};
    std::array<QCheckBox*, LevelCount>& chkLive = rights[0];
    std::array<QCheckBox*, LevelCount>& chkSemi = rights[1];
    std::array<QCheckBox*, LevelCount>& chkAlt = rights[2];
    std::array<QCheckBox*, LevelCount>& chkInt = rights[3];
    std::array<QCheckBox*, LevelCount>& chkPad = rights[4];
    std::array<QCheckBox*, LevelCount>& chkManPad = rights[5];
    std::array<QCheckBox*, LevelCount>& chkStop = rights[6];
    std::array<QCheckBox*, LevelCount>& chkAudioFrag = rights[7];
    std::array<QCheckBox*, LevelCount>& chkEdit = rights[8];
    std::array<QCheckBox*, LevelCount>& chkPasw = rights[9];
    QPushButton* cmdStop;
    IniComponent iniLevel;

    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    RightsGrid ReadGrid() const;
    void ShowGrid(const RightsGrid& grid);

    AppState& m_state;
    Services& m_services;
    WindowHost& m_host;
    std::unique_ptr<Encryptie> m_encryptie;
    // The stored rights could not be read: a save replaces them only when the operator agrees.
    bool m_unreadable = false;
};

} // namespace gb
