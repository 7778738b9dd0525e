// Where the HTML help pages are: beside the program in a build ("<program folder>/help"), or in
// the installed data folder ("<prefix>/share/ostrella/help" for "<prefix>/bin/ostrella").
#pragma once

#include <QString>

namespace ostrella::ui {

// The full path of a help page ("logon/mysql_logon.html"): the first of the two folders that
// holds it; the program's own folder when neither does.
QString HelpFile(const QString& relativePath);

}  // namespace ostrella::ui
