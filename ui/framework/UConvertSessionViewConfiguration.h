// The controllers of one wizard: created per area from the factory, given their options,
// initialised with the packages, wired so that a change in one area reaches the areas that
// depend on it; loaded, saved and validated together by the form mapper; saved to a file by
// the save/load agent.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UUIPackage.h"

namespace ostrella {
class TConvertSession;
}

namespace ostrella::ui {

class TUIObjectFactory;

// The list of all eight controllers (not owned).
class TConvertSessionFormMapper {
public:
    explicit TConvertSessionFormMapper(std::vector<TDataConvertController*> controllers)
        : m_controllers(std::move(controllers)) {}
    // LoadSessionOptions of each, in order.
    void LoadAll();
    // SaveSessionOptions of each, in order.
    void SaveAll();
    // Stops at the first controller that fails.
    bool ValidateAll();

private:
    std::vector<TDataConvertController*> m_controllers;
};

// Saving and loading the session of a wizard (session and mapper must outlive the agent).
class TConvertSessionSaveLoadAgent {
public:
    TConvertSessionSaveLoadAgent(TConvertSession& session, TConvertSessionFormMapper& mapper)
        : m_session(session), m_mapper(mapper) {}
    // Logs "Load session file: " + name at debug level, loads the file into the session and
    // then into every controller.
    void LoadFromFile(const std::string& fileName);
    // Validate all, save all, then the save dialog. True when saved.
    bool Save();
    // Whether the wizard may close: save all; when the session changed, ask
    // "Save changed session now?" and on Yes validate and save (false when validation fails or
    // the save dialog is cancelled: the wizard stays open with its session).
    bool CloseQuery();
    // True when the session is neither blank nor unchanged and the user answers Yes.
    bool CheckSave();
    // The save dialog: a file name, checked and corrected, then SaveAs (and the batch-file hook
    // after "Save && Make Batch File"). True when the file exists afterwards. A refused name
    // shows its message and the dialog stays.
    bool SaveWithDialog();

private:
    TConvertSession& m_session;
    TConvertSessionFormMapper& m_mapper;
};

class TConvertSessionViewConfiguration {
public:
    // Creates the eight controllers, gives them their options, initialises them with the
    // package of their area and wires their changes. The session and the package must outlive
    // the configuration.
    TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& package,
                                     const TUIObjectFactory& factory);
    ~TConvertSessionViewConfiguration();

    TDataConvertController& Controller(TArea area) const { return *m_controllers[static_cast<int>(area)]; }
    TConvertSessionFormMapper& Mapper() { return *m_mapper; }
    TConvertSessionSaveLoadAgent& Agent() { return *m_agent; }

private:
    std::vector<std::unique_ptr<TDataConvertController>> m_controllers;
    std::unique_ptr<TConvertSessionFormMapper> m_mapper;
    std::unique_ptr<TConvertSessionSaveLoadAgent> m_agent;
};

}  // namespace ostrella::ui
