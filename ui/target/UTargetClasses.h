// Registers the destination, summary and run pages with their packages and controllers.
#pragma once

namespace ostrella::ui {

class TUIObjectFactory;

// Destination type "Table" (target page, column map, preview), the summary page's rows and misc
// areas, and the run pages (1-to-1 for every item type, N-to-1 for sets).
void RegisterTargetClasses(TUIObjectFactory& factory);

}  // namespace ostrella::ui
