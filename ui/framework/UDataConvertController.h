// Controllers connect one view with one options object of the session: they show the options,
// take the user's edits back, validate, and load or save the whole session together with their
// sub-controllers.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIPackage.h"

namespace ostrella {
class TConvertSession;
class TDataConvertModel;
}  // namespace ostrella

namespace ostrella::ui {

class TDataConvertController {
public:
    TDataConvertController();
    virtual ~TDataConvertController();
    TDataConvertController(const TDataConvertController&) = delete;
    TDataConvertController& operator=(const TDataConvertController&) = delete;

    // -- virtual operations, in this order --
    // Copies the view's state into the options.
    virtual void SaveOptions() {}
    // Shows the options in the view (with the view's events muted).
    virtual void LoadOptions() {}
    // Builds the view on the package given to Init.
    virtual void CreateView() {}
    // Hands parts of the package to the sub-controllers. Here: throws "Should inherited
    // InitUIForSubControllers for " + class name when there are sub-controllers.
    virtual void InitUIForSubControllers();
    virtual bool ValidateOptions() { return true; }
    virtual void SetOptions(TDataConvertModel* options) { m_options = options; }
    virtual std::string ClassName() const = 0;

    // -- what the wizard and the view configuration ask of area controllers (nothing here) --
    // The source options beside the controller's own (destination area, field map, preview).
    virtual void SetSourceOptions(TDataConvertModel*) {}
    // The whole session (execution controller).
    virtual void SetSession(TConvertSession*) {}
    virtual void SourceChanged() {}
    virtual void DestChanged() {}
    virtual void FieldMapChanged() {}
    // The run ended (item map controller).
    virtual void RunEnded() {}
    // Runs the session (execution controller); Stop asks a running session to stop.
    virtual void RunSession() {}
    virtual void Stop() {}
    // Shows the written data (destination area controller).
    virtual void ShowWrittenData() {}
    // Scans the folder again (N-to-1 source set controller).
    virtual void RefreshFileList() {}
    // A downloaded file for the source, with the URL it came from (1-to-1 URL page).
    virtual void SetDataFile(const std::string& fileName, const std::string& url);

    // Remembers the package, CreateView, routes the view's changes to ViewChanged, then
    // InitUIForSubControllers.
    void Init(TUIPackage& package);
    // SaveOptions, then NotifyChange.
    void ViewChanged(QObject* sender);
    // Calls the change listener when one is set.
    void NotifyChange(QObject* sender);
    // LoadOptions, then each sub-controller's. Any failure is logged at error level as
    // "Class: <class>.LoadSessionOptions, <message>" and "Can not load session" is thrown.
    void LoadSessionOptions();
    // Each sub-controller's first, then SaveOptions; failures as above with
    // ".SaveSessionOptions" and "Can not save session".
    void SaveSessionOptions();
    // The view's and the controller's checks, then each sub-controller's; the first failure
    // gives false.
    bool Validate();
    // SaveSessionOptions, then NotifyChange without sender.
    void Commit();

    void SetChangeListener(std::function<void(QObject*)> listener) { m_listener = std::move(listener); }
    TDataConvertModel* Options() const { return m_options; }
    TDataConvertView* View() const { return m_view.get(); }
    TUIPackage* Package() const { return m_package; }
    const std::vector<TDataConvertController*>& SubControllers() const { return m_subControllers; }

protected:
    // The package as T; throws "Cast Error: TUIPackage to <expected>, Real type: <class>".
    template <class T>
    T& PackageAs(const std::string& expected) const {
        T* typed = dynamic_cast<T*>(m_package);
        if (typed == nullptr)
            throw EOstrellaError(CastErrorText("TUIPackage", expected, m_package ? m_package->ClassName() : "nil"));
        return *typed;
    }
    void SetView(std::unique_ptr<TDataConvertView> view) { m_view = std::move(view); }
    void AddSubController(TDataConvertController& controller) { m_subControllers.push_back(&controller); }

    TDataConvertModel* m_options = nullptr;  // the session's; not owned

private:
    std::function<void(QObject*)> m_listener;
    TUIPackage* m_package = nullptr;  // not owned
    std::unique_ptr<TDataConvertView> m_view;
    std::vector<TDataConvertController*> m_subControllers;  // not owned
};

// The controller of an area with nothing to edit.
class TNullController : public TDataConvertController {
public:
    explicit TNullController(std::string className) : m_className(std::move(className)) {}
    std::string ClassName() const override { return m_className; }

private:
    std::string m_className;
};

// The source area of a 1-to-1 session: the source controller of its one item, bound to the
// area package itself.
class T1ItemSourceSetController : public TDataConvertController {
public:
    explicit T1ItemSourceSetController(std::unique_ptr<TDataConvertController> source);
    ~T1ItemSourceSetController() override;
    void InitUIForSubControllers() override;
    // Takes a TSourceSetOptions; its item's source options go to the source controller.
    void SetOptions(TDataConvertModel* options) override;
    std::string ClassName() const override { return "T1ItemSourceSetController"; }
    void SetDataFile(const std::string& fileName, const std::string& url) override;
    TDataConvertController& SourceController() const { return *m_source; }

private:
    std::unique_ptr<TDataConvertController> m_source;
};

// The source area of an N-to-1 session: the folder choice controller and the source controller
// of the first file, bound to the two parts of a TNItemSourceSetUIPackage.
class TNItemSourceSetController : public TDataConvertController {
public:
    TNItemSourceSetController(std::unique_ptr<TDataConvertController> choice,
                              std::unique_ptr<TDataConvertController> source);
    ~TNItemSourceSetController() override;
    void InitUIForSubControllers() override;
    // Takes a TNItemSourceSetOptions.
    void SetOptions(TDataConvertModel* options) override;
    std::string ClassName() const override { return "TNItemSourceSetController"; }
    void RefreshFileList() override;
    // The first file of the set for the first-file page.
    void SetDataFile(const std::string& fileName, const std::string& url) override;
    TDataConvertController& ChoiceController() const { return *m_choice; }
    TDataConvertController& SourceController() const { return *m_source; }

private:
    std::unique_ptr<TDataConvertController> m_choice;
    std::unique_ptr<TDataConvertController> m_source;
};

// The destination area: the destination controller of the one target.
class T1ItemDestSetController : public TDataConvertController {
public:
    explicit T1ItemDestSetController(std::unique_ptr<TDataConvertController> dest);
    ~T1ItemDestSetController() override;
    void InitUIForSubControllers() override;
    // Takes a TDestSetOptions; its destination options go to the destination controller.
    void SetOptions(TDataConvertModel* options) override;
    // Takes a TSourceSetOptions; its item's source options go to the destination controller.
    void SetSourceOptions(TDataConvertModel* options) override;
    std::string ClassName() const override { return "T1ItemDestSetController"; }
    void SourceChanged() override { m_dest->SourceChanged(); }
    void ShowWrittenData() override { m_dest->ShowWrittenData(); }
    TDataConvertController& DestController() const { return *m_dest; }

private:
    std::unique_ptr<TDataConvertController> m_dest;
};

}  // namespace ostrella::ui
