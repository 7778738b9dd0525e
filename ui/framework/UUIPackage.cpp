// UI packages.
#include "ui/framework/UUIPackage.h"

namespace ostrella::ui {

// Searches every descendant, not only direct children, because findChildren is recursive. When two
// controls differ only in case, the first one in findChildren's order wins.
QObject* FindControl(const QWidget& form, const QString& name) {
    const auto children = form.findChildren<QObject*>();
    for (QObject* child : children)
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) return child;
    return nullptr;
}

std::string CastErrorText(const std::string& base, const std::string& expected, const std::string& actual) {
    return "Cast Error: " + base + " to " + expected + ", Real type: " + actual;
}

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage(std::string sourceType, std::string setType,
                                                   std::unique_ptr<TUIPackage> choice,
                                                   std::unique_ptr<TUIPackage> source)
    : m_sourceType(std::move(sourceType)),
      m_setType(std::move(setType)),
      m_choice(std::move(choice)),
      m_source(std::move(source)) {
    // The source package must be non-null, because it is dereferenced here. It learns the set type
    // at construction, so it already serves that set before Bind runs.
    m_source->SetSetType(m_setType);
}

void TNItemSourceSetUIPackage::Bind(QWidget& form) {
    // The choice package is bound before the source package, and both are bound to the same form.
    m_choice->Bind(form);
    m_source->Bind(form);
}

TConvertUIPackage::TConvertUIPackage(std::unique_ptr<TUIPackage> areas[kAreaCount]) {
    for (int i = 0; i < kAreaCount; ++i) m_areas[i] = std::move(areas[i]);
}

void TConvertUIPackage::Bind(QWidget& form) {
    // Dereferences every area, so each of the eight slots must hold a package. An area with
    // nothing to show takes a TPartUIPackage.
    for (auto& area : m_areas) area->Bind(form);
}

}  // namespace ostrella::ui
