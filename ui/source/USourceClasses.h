// Registers the source pages of the import wizards with the window factory: the XML source page
// ("Source", and "SourceFirst" for the first file of a folder set), the URL page ("Url") and the
// folder page ("SourceSet"), with the XML source and folder choice packages and controllers.
#pragma once

namespace ostrella::ui {

class TUIObjectFactory;

void RegisterSourceClasses(TUIObjectFactory& factory);

}  // namespace ostrella::ui
