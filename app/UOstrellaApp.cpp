// Program entry: --help, --version, and the choice between window and unattended run.
#include "app/UOstrellaApp.h"

#include <cstdio>
#include <string_view>

namespace ostrella {
namespace {

constexpr const char* kUsage =
    "Usage: ostrella [name=value ...]\n"
    "\n"
    "Imports XML files into MySQL tables.\n"
    "\n"
    "  session=FILE       run the import session FILE (.xif or .xin)\n"
    "  workspace=FILE     run every session listed in FILE, one path per line\n"
    "  logfile=FILE       write the run log to FILE\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

}  // namespace

const char* OstrellaVersion() { return "0.1.0"; }

int RunOstrella(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("ostrella %s\n", OstrellaVersion());
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

}  // namespace ostrella
