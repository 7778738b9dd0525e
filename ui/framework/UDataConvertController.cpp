// Controllers.
#include "ui/framework/UDataConvertController.h"

#include "engine/USetOptions.h"
#include "logging/ULog.h"
#include "source/USourceOptions.h"
#include "source/USourceSetChoiceOptions.h"
#include "writer/UDestOptions.h"
#include "util/UErrors.h"

namespace ostrella::ui {

TDataConvertController::TDataConvertController() = default;

TDataConvertController::~TDataConvertController() = default;

// The base class cannot split its package among sub-controllers, so any class that registers a
// sub-controller must override this. Without sub-controllers the override is not needed and
// nothing happens. Init calls this after CreateView, so a controller whose view fails to build
// throws that error first and never reaches this one.
void TDataConvertController::InitUIForSubControllers() {
    if (!m_subControllers.empty()) throw EOstrellaError("Should inherited InitUIForSubControllers for " + ClassName());
}

// Ignored here. Only controllers that take a downloaded file override it. The area controllers
// below pass it on to their source controller.
void TDataConvertController::SetDataFile(const std::string&, const std::string&) {}

// The order matters. The package is stored first because CreateView builds its view from it
// through PackageAs. The change hook is attached only when CreateView actually set a view.
// Sub-controllers come last so they can use the package that is already stored.
void TDataConvertController::Init(TUIPackage& package) {
    m_package = &package;
    CreateView();
    // The callback captures this. The controller owns the view through m_view, so the view cannot
    // call back after the controller is gone.
    if (m_view) m_view->SetOnChange([this](QObject* sender) { ViewChanged(sender); });
    InitUIForSubControllers();
}

// The controls are copied into the options before anyone is told of the change, so a listener that
// reacts reads options that already hold the user's edit.
void TDataConvertController::ViewChanged(QObject* sender) {
    SaveOptions();
    NotifyChange(sender);
}

// With no listener set this does nothing. Commit passes a null sender, so a listener can tell a
// commit from an edit in a control.
void TDataConvertController::NotifyChange(QObject* sender) {
    if (m_listener) m_listener(sender);
}

// Parent before children: this controller's options load first, then each sub-controller's in the
// order AddSubController registered them. Any std::exception is logged with this class name and
// replaced. A nested failure is therefore logged once per level: child B under parent P logs B's
// line, then P's line, and P throws "Can not load session".
void TDataConvertController::LoadSessionOptions() {
    try {
        LoadOptions();
        for (TDataConvertController* sub : m_subControllers) sub->LoadSessionOptions();
    } catch (const std::exception& e) {
        TLog::Global().Error("Class: " + ClassName() + ".LoadSessionOptions, " + e.what());
        throw EOstrellaError("Can not load session");
    }
}

// This is the reverse of loading: each sub-controller saves its part first, and this controller's
// SaveOptions runs last. Errors are logged and replaced per level, as in LoadSessionOptions.
void TDataConvertController::SaveSessionOptions() {
    try {
        for (TDataConvertController* sub : m_subControllers) sub->SaveSessionOptions();
        SaveOptions();
    } catch (const std::exception& e) {
        TLog::Global().Error("Class: " + ClassName() + ".SaveSessionOptions, " + e.what());
        throw EOstrellaError("Can not save session");
    }
}

// The checks stop at the first false: first the view (skipped when there is none), then this
// controller's options, then sub-controllers in registration order. Later checks are never asked;
// for example, with the first child failing, the second child's ValidateOptions does not run.
bool TDataConvertController::Validate() {
    if (m_view && !m_view->Validate()) return false;
    if (!ValidateOptions()) return false;
    for (TDataConvertController* sub : m_subControllers)
        if (!sub->Validate()) return false;
    return true;
}

// The whole subtree is saved before the null-sender notice goes out, so listeners see committed
// options.
void TDataConvertController::Commit() {
    SaveSessionOptions();
    NotifyChange(nullptr);
}

// ---------------------------------------------------------------------------------------------
T1ItemSourceSetController::T1ItemSourceSetController(std::unique_ptr<TDataConvertController> source)
    : m_source(std::move(source)) {
    // Only a raw pointer is registered. m_source owns the controller and lives as long as this
    // object, so the pointer stays valid. Registration lets the base class load, save and validate
    // the source together with the area.
    AddSubController(*m_source);
}

T1ItemSourceSetController::~T1ItemSourceSetController() = default;

// The source gets the area's own package, not a part of it. Its changes are passed on through this
// controller's listener. The source has already saved its own view in its ViewChanged before the
// notice arrives here.
void T1ItemSourceSetController::InitUIForSubControllers() {
    m_source->Init(*Package());
    m_source->SetChangeListener([this](QObject* sender) { NotifyChange(sender); });
}

// If the model is null or not a TSourceSetOptions, the source controller is given null. The area
// still keeps the pointer it was given.
void T1ItemSourceSetController::SetOptions(TDataConvertModel* options) {
    TDataConvertController::SetOptions(options);
    auto* set = dynamic_cast<TSourceSetOptions*>(options);
    m_source->SetOptions(set ? &set->SourceOptions() : nullptr);
}

// The area has nothing of its own to do with the file; only the source controller receives it.
void T1ItemSourceSetController::SetDataFile(const std::string& fileName, const std::string& url) {
    m_source->SetDataFile(fileName, url);
}

// ---------------------------------------------------------------------------------------------
TNItemSourceSetController::TNItemSourceSetController(std::unique_ptr<TDataConvertController> choice,
                                                     std::unique_ptr<TDataConvertController> source)
    : m_choice(std::move(choice)), m_source(std::move(source)) {
    // The registration order sets the order of loading, saving and validating: the folder choice
    // comes before the first-file source.
    AddSubController(*m_choice);
    AddSubController(*m_source);
}

TNItemSourceSetController::~TNItemSourceSetController() = default;

// This needs a TNItemSourceSetUIPackage. Any other package makes PackageAs throw its cast error
// before either sub-controller is initialised.
void TNItemSourceSetController::InitUIForSubControllers() {
    auto& package = PackageAs<TNItemSourceSetUIPackage>("TNItemSourceSetUIPackage");
    m_choice->Init(package.ChoicePackage());
    m_source->Init(package.SourcePackage());
    m_choice->SetChangeListener([this](QObject* sender) { NotifyChange(sender); });
    m_source->SetChangeListener([this](QObject* sender) { NotifyChange(sender); });
}

// If the model is null or not a TNItemSourceSetOptions, both sub-controllers are given null.
void TNItemSourceSetController::SetOptions(TDataConvertModel* options) {
    TDataConvertController::SetOptions(options);
    auto* set = dynamic_cast<TNItemSourceSetOptions*>(options);
    m_choice->SetOptions(set ? &set->Choice() : nullptr);
    m_source->SetOptions(set ? &set->SourceOptions() : nullptr);
}

// Only the choice controller deals with the folder's file list.
void TNItemSourceSetController::RefreshFileList() { m_choice->RefreshFileList(); }

// Only the first-file source receives the file. The choice controller is not told.
void TNItemSourceSetController::SetDataFile(const std::string& fileName, const std::string& url) {
    m_source->SetDataFile(fileName, url);
}

// ---------------------------------------------------------------------------------------------
T1ItemDestSetController::T1ItemDestSetController(std::unique_ptr<TDataConvertController> dest)
    : m_dest(std::move(dest)) {
    // This is kept as a raw pointer, as in the 1-to-1 source area. The controller is owned by
    // m_dest.
    AddSubController(*m_dest);
}

T1ItemDestSetController::~T1ItemDestSetController() = default;

void T1ItemDestSetController::InitUIForSubControllers() {
    // Like the 1-to-1 source area, the destination shares the whole package, and its changes are
    // passed on through this controller's listener.
    m_dest->Init(*Package());
    m_dest->SetChangeListener([this](QObject* sender) { NotifyChange(sender); });
}

void T1ItemDestSetController::SetOptions(TDataConvertModel* options) {
    TDataConvertController::SetOptions(options);
    auto* set = dynamic_cast<TDestSetOptions*>(options);
    m_dest->SetOptions(set ? &set->DestOptions() : nullptr);
}

// Unlike SetOptions, this leaves m_options untouched. It only passes the item's source options, or
// null for any other model, to the destination controller.
void T1ItemDestSetController::SetSourceOptions(TDataConvertModel* options) {
    auto* set = dynamic_cast<TSourceSetOptions*>(options);
    m_dest->SetSourceOptions(set ? &set->SourceOptions() : nullptr);
}

}  // namespace ostrella::ui
