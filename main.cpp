// Program entry: builds the application object and runs it.

#include "app/UOstrellaApp.h"

int main(int argc, char** argv) {
    return ostrella::RunOstrella(argc, argv);
}
