// The controllers of one wizard.
#include "ui/framework/UConvertSessionViewConfiguration.h"

#include <QApplication>

#include <filesystem>

#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/USetOptions.h"
#include "logging/ULog.h"
#include "persistence/USessionFiles.h"
#include "source/USourceOptions.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/target/USaveSessionDlg.h"
#include "ui/target/UTargetContext.h"
#include "writer/UDestOptions.h"

namespace ostrella::ui {

// Runs in the vector's order; the configuration builds that vector in area order, so the Source
// controller loads first and Misc last.
void TConvertSessionFormMapper::LoadAll() {
    for (TDataConvertController* controller : m_controllers) controller->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveAll() {
    for (TDataConvertController* controller : m_controllers) controller->SaveSessionOptions();
}

// Controllers after the first failing one are not validated at all.
bool TConvertSessionFormMapper::ValidateAll() {
    for (TDataConvertController* controller : m_controllers)
        if (!controller->Validate()) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
void TConvertSessionSaveLoadAgent::LoadFromFile(const std::string& fileName) {
    TLog::Global().Debug("Load session file: " + fileName);
    m_session.Load(fileName);
    m_mapper.LoadAll();
}

// Validation comes before SaveAll, so a failing page leaves the session untouched by this call and
// no dialog opens.
bool TConvertSessionSaveLoadAgent::Save() {
    if (!m_mapper.ValidateAll()) return false;
    m_mapper.SaveAll();
    return SaveWithDialog();
}

// A blank or unchanged session returns false without asking, which lets CloseQuery close at once.
bool TConvertSessionSaveLoadAgent::CheckSave() {
    if (m_session.IsBlank() || !m_session.IsChanged()) return false;
    return Prompt().Confirm(QStringLiteral("Save changed session now?\r\n") +
                            QString::fromStdString(m_session.DisplayName()));
}

// SaveAll runs first so that edits still on the pages reach the session before CheckSave asks
// whether it changed; answering No lets the wizard close without saving.
bool TConvertSessionSaveLoadAgent::CloseQuery() {
    m_mapper.SaveAll();
    if (!CheckSave()) return true;
    if (!m_mapper.ValidateAll()) return false;
    // A cancelled save dialog keeps the wizard (and the session) open.
    return SaveWithDialog();
}

bool TConvertSessionSaveLoadAgent::SaveWithDialog() {
    const TSessionFileSetting& setting = m_session.FileSetting();
    // The hook may be empty: its emptiness decides whether the dialog offers the batch-file choice
    // and guards the call below.
    const auto& makeBatchFile = TargetHooks().MakeBatchFile;
    TSaveSessionDlg dialog(QString::fromStdString(m_session.DisplayName()),
                           QString::fromStdString(m_session.FileName().string()),
                           QString::fromStdString(setting.FileFilter), QString::fromStdString(setting.DefaultExt),
                           static_cast<bool>(makeBatchFile), QApplication::activeWindow());
    // Cancel returns false with nothing written.
    if (dialog.exec() != QDialog::Accepted) return false;
    const std::filesystem::path file = dialog.FileName();
    m_session.SaveAs(file);
    if (dialog.MakeBatchFile() && makeBatchFile) makeBatchFile(file);
    // The result comes from the file's existence afterwards, not from SaveAs.
    return std::filesystem::exists(file);
}

// ---------------------------------------------------------------------------------------------
TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session,
                                                                   TConvertUIPackage& package,
                                                                   const TUIObjectFactory& factory) {
    const TConvertTypeOptions& type = session.TypeOptions();
    // Controllers are created in area order, so index i holds area i, which Controller(area)
    // relies on when it indexes the vector.
    for (int i = 0; i < kAreaCount; ++i) m_controllers.push_back(factory.NewAreaController(static_cast<TArea>(i), type));
    // The listeners below copy this lambda, which captures this, so they are only valid while the
    // configuration lives.
    const auto at = [this](TArea area) -> TDataConvertController& { return Controller(area); };

    at(TArea::Source).SetOptions(&session.SourceSet());
    at(TArea::Dest).SetOptions(&session.DestSet());
    at(TArea::Dest).SetSourceOptions(&session.SourceSet());
    at(TArea::ItemMap).SetOptions(&session.ItemMap());
    for (TArea area : {TArea::FieldMap, TArea::Preview}) {
        at(area).SetSourceOptions(&session.SourceSet().SourceOptions());
        at(area).SetOptions(&session.DestSet().DestOptions());
    }
    at(TArea::RowsSelect).SetOptions(&session.RowsSelect());
    at(TArea::Execute).SetSession(&session);
    at(TArea::Misc).SetOptions(&session.Misc());

    // Init runs only after every controller has its options, so each Init sees all of them.
    for (int i = 0; i < kAreaCount; ++i) {
        const auto area = static_cast<TArea>(i);
        at(area).Init(package.Area(area));
    }

    // A Source change fans out to four areas; a Dest change reaches ItemMap and FieldMap, and
    // FieldMap in turn reaches Preview. So a new source file refreshes Preview directly, and again
    // through FieldMap only if FieldMap itself notifies.
    at(TArea::Source).SetChangeListener([at](QObject*) {
        at(TArea::Dest).SourceChanged();
        at(TArea::ItemMap).SourceChanged();
        at(TArea::FieldMap).SourceChanged();
        at(TArea::Preview).SourceChanged();
    });
    at(TArea::Dest).SetChangeListener([at](QObject*) {
        at(TArea::ItemMap).DestChanged();
        at(TArea::FieldMap).DestChanged();
    });
    at(TArea::FieldMap).SetChangeListener([at](QObject*) { at(TArea::Preview).FieldMapChanged(); });

    // The mapper only borrows the controllers; m_controllers keeps ownership.
    std::vector<TDataConvertController*> all;
    for (auto& controller : m_controllers) all.push_back(controller.get());
    m_mapper = std::make_unique<TConvertSessionFormMapper>(std::move(all));
    m_agent = std::make_unique<TConvertSessionSaveLoadAgent>(session, *m_mapper);
}

// Members are destroyed in reverse order: the agent, which refers to the mapper, goes first, then
// the mapper, then the controllers it points to.
TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

}  // namespace ostrella::ui
