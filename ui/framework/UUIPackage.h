// UI packages: a package finds the named controls of a page window and keeps typed references
// to them. Controls are found by objectName without regard to case; a form's objectName is its
// class name without the leading "T" (the name the messages quote).
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "util/UErrors.h"

namespace ostrella::ui {

// The first child of `form` (at any depth) whose objectName equals `name` without regard to
// case; null when there is none.
QObject* FindControl(const QWidget& form, const QString& name);

// "Cast Error: " + base + " to " + expected + ", Real type: " + actual.
std::string CastErrorText(const std::string& base, const std::string& expected, const std::string& actual);

// Base of every package. Bind may run again on another form; references then point there.
class TUIPackage {
public:
    virtual ~TUIPackage() = default;
    virtual void Bind(QWidget& form) = 0;
    // The class name, for the cast errors of the controllers.
    virtual std::string ClassName() const = 0;
    // The set the package serves ("SetType1To1" unless a set package says otherwise).
    virtual void SetSetType(const std::string&) {}

protected:
    // The control named `name`. Throws EOstrellaError "Can not find '<name>' in '<form name>'"
    // when the form has none, and "Cast Error: QObject to <class>, Real type: <class>" when it
    // is of another class.
    template <class T>
    static T* Required(const QWidget& form, const QString& name) {
        T* control = Optional<T>(form, name);
        if (control == nullptr)
            throw EOstrellaError("Can not find '" + name.toStdString() + "' in '" + form.objectName().toStdString() + "'");
        return control;
    }
    // The same; null when the form has no control of that name (a wrong class still throws).
    template <class T>
    static T* Optional(const QWidget& form, const QString& name) {
        QObject* found = FindControl(form, name);
        if (found == nullptr) return nullptr;
        T* control = qobject_cast<T*>(found);
        if (control == nullptr)
            throw EOstrellaError(CastErrorText("QObject", T::staticMetaObject.className(), found->metaObject()->className()));
        return control;
    }
};

// The empty package of an area that has nothing to show.
class TPartUIPackage : public TUIPackage {
public:
    void Bind(QWidget&) override {}
    std::string ClassName() const override { return "TPartUIPackage"; }
};

// The source area of an N-to-1 wizard: the folder choice package (folder page) and the source
// package of the first file (first-file page).
class TNItemSourceSetUIPackage : public TUIPackage {
public:
    TNItemSourceSetUIPackage(std::string sourceType, std::string setType, std::unique_ptr<TUIPackage> choice,
                             std::unique_ptr<TUIPackage> source);
    // Binds both to one form.
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TNItemSourceSetUIPackage"; }
    TUIPackage& ChoicePackage() const { return *m_choice; }
    TUIPackage& SourcePackage() const { return *m_source; }
    const std::string& SourceType() const { return m_sourceType; }
    const std::string& SetType() const { return m_setType; }

private:
    std::string m_sourceType;
    std::string m_setType;
    std::unique_ptr<TUIPackage> m_choice;
    std::unique_ptr<TUIPackage> m_source;
};

// The areas of a session, in the order of the package set and the controllers.
enum class TArea { Source, Dest, ItemMap, FieldMap, Preview, RowsSelect, Execute, Misc };
inline constexpr int kAreaCount = 8;

// One package per area of a session.
class TConvertUIPackage : public TUIPackage {
public:
    // All eight must be given.
    explicit TConvertUIPackage(std::unique_ptr<TUIPackage> areas[kAreaCount]);
    // Binds all eight to one form.
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TConvertUIPackage"; }
    TUIPackage& Area(TArea area) const { return *m_areas[static_cast<int>(area)]; }

private:
    std::unique_ptr<TUIPackage> m_areas[kAreaCount];
};

}  // namespace ostrella::ui
