// The column map of the table wizards: which source column lands in which table field, with a
// date/number format and a NULLIF text per column; auto-mapping by name and position, the
// format proposal from the sample rows, and the checks before the wizard moves on.
#pragma once

#include <QStringList>

#include <memory>
#include <string>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIPackage.h"

class QCheckBox;
class QPushButton;

namespace ostrella {
class TDateFormatMatcher;
class TSourceOptions;
class TTableDestOptions;
}  // namespace ostrella

namespace ostrella::ui {

class TFieldMapGrid;
class TFieldMapModel;

class TFieldMapUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TFieldMapUIPackage"; }
    TFieldMapGrid* grdFields = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
    QCheckBox* cbMapColumns = nullptr;  // optional
};

class TTableFieldMapView : public TDataConvertView {
public:
    explicit TTableFieldMapView(TFieldMapUIPackage& package);
    // The grid's checks in order: "please select table fields.", "please config field #n",
    // "field #j should not same as field #i please change it."; the failing row gets the focus.
    bool Validate() override;
    // Called after the format list is set: hides the format column when it offers nothing.
    void AfterSetFormats();
    QString GetTableField(int row) const;
    // The name as the pick list spells it; a name not in the list leaves the cell empty.
    void SetTableField(int row, const QString& name);
    // Ticks or unticks every row and reports the change.
    void SelectAll(bool on);
    // Whether the map is switched on (always, without cbMapColumns).
    bool MapOn() const;
    TFieldMapModel& Model() const;
    TFieldMapUIPackage& Package() const { return m_package; }
    // Called when the user picked a table field in a row (before the change is reported).
    std::function<void(int row)> OnFieldPicked;

private:
    void Focus(int row, int column) const;
    TFieldMapUIPackage& m_package;
};

class TTableFieldMapController : public TDataConvertController {
public:
    TTableFieldMapController();
    ~TTableFieldMapController() override;

    void SaveOptions() override;
    void LoadOptions() override;
    void CreateView() override;
    // "Please check Update Key: " + a key field that no ticked row maps to.
    bool ValidateOptions() override;
    // Takes the TTableDestOptions ("Cast Error" otherwise).
    void SetOptions(TDataConvertModel* options) override;
    void SetSourceOptions(TDataConvertModel* options) override;
    std::string ClassName() const override { return "TTableFieldMapController"; }
    // Refills the rows, then auto-maps.
    void SourceChanged() override;
    // Refills the rows and the pick list, then auto-maps.
    void DestChanged() override;

    // The steps, public for the tests.
    void FillRows();
    void FillPickList();
    void AutoMap();
    // The matcher's proposal for the row's table field from the sample values.
    void ProposeFormat(int row);
    TTableFieldMapView& MapView() const { return static_cast<TTableFieldMapView&>(*View()); }

private:
    TTableDestOptions* m_dest = nullptr;   // the session's; not owned
    TSourceOptions* m_source = nullptr;    // the session's; not owned
    std::unique_ptr<TDateFormatMatcher> m_matcher;
};

}  // namespace ostrella::ui
