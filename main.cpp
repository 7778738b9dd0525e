// Program entry: builds the application object and runs it.

#include "app/UOstrellaApp.h"
#ifdef OSTRELLA_WITH_UI
#include "ui/main/UDesktop.h"
#endif

int main(int argc, char** argv) {
#ifdef OSTRELLA_WITH_UI
    // Without arguments the program opens its window.
    ostrella::ui::InstallDesktop();
#endif
    return ostrella::RunOstrella(argc, argv);
}
