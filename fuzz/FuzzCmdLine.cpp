// Fuzz target: the command line of unattended runs: splitting, name=value parameters and the
// logon parameters taken from them.
//
// Input: the whole command line. The logon read from it is written back as the command-line text
// a batch file carries, and that text must give the same logon again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/UCmdLineProcessor.h"
#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBLogonOption.h"
#include "fuzz/UFuzzSupport.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"

namespace {

using namespace ostrella;

// The processor without its run: only the parsing of the arguments.
class TParseOnlyProcessor : public TCmdLineProcessor {
public:
    using TCmdLineProcessor::TCmdLineProcessor;

protected:
    TExitCode Process() override { return TExitCode::Success; }
};

// A value that survives the batch file's quoting: no quotation mark, no blanks at its ends.
bool Representable(const std::string& value) { return value.find('"') == std::string::npos && Trim(value) == value; }

TMysqlDBLogonOption LogonOf(const std::string& commandLine) {
    const TParseOnlyProcessor processor(SplitCommandLine(commandLine));
    TMysqlDBLogonOption option;
    option.LoadFromCommandLine(processor.Params());
    return option;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::unsetenv(std::string(kMysqlPasswordEnvironment).c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string commandLine(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    for (const std::string& argument : arguments) (void)DequoteArgument(argument);
    const TParseOnlyProcessor processor(arguments);
    for (const char* name : {"session", "workspace", "logfile", "sql", "source_sql", "dest_sql"})
        (void)processor.ParamValue(name);

    TMysqlDBLogonOption option;
    option.LoadFromCommandLine(processor.Params());
    (void)option.GetDescription();
    try {
        TMysqlConnection connection;
        option.ApplyToConnection(connection);
    } catch (const EConvertError&) {
        // an unknown TLS mode is refused with a message
    }

    for (const std::string* value : {&option.Username, &option.Password, &option.Server, &option.Database, &option.Port,
                                     &option.UseUnicode})
        if (!Representable(*value)) return 0;
    const std::string batchText = option.GetCommandLineText();
    const TMysqlDBLogonOption again = LogonOf("ostrella session=\"x.xif\"" + batchText);
    if (again.Username != option.Username || again.Password != option.Password || again.Server != option.Server ||
        again.Database != option.Database || again.Port != option.Port || again.UseUnicode != option.UseUnicode)
        fuzz::Fail("the batch file's logon parameters read back otherwise", batchText);
    return 0;
}
