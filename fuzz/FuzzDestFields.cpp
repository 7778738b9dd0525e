// Fuzz target: the field mapping of a table destination ("DestFields" of a session file).
//
// The input is the key's value (line ends removed: a value is one line). The mapping is loaded,
// described, saved and loaded again; a mapping whose parts hold none of the format's own
// separators must come back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/UFuzzSupport.h"
#include "persistence/UIniFile.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "writer/UTableDestOptions.h"

namespace {

using namespace ostrella;

bool IsBlankOrQuote(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

// True when saving can write the mapping in a form that reads back as it is.
bool Representable(const TTableDestOptions& options) {
    const size_t count = options.ItemCount();
    for (size_t i = 0; i < count; ++i) {
        for (const std::string& part : {options.FieldNameOf(i), options.DateFormatOf(i), options.NullIfOf(i)}) {
            if (part.find_first_of("*|\r\n") != std::string::npos || !IsValidUtf8(part)) return false;
        }
    }
    if (count == 0) return true;
    const std::string& first = options.FieldNameOf(0);
    const std::string last = options.NullIfOf(count - 1);
    if (!first.empty() && IsBlankOrQuote(first.front())) return false;
    if (!last.empty() && IsBlankOrQuote(last.back())) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    const std::filesystem::path path = fuzz::WriteInput("fields.xif", "[Load]\r\nDestTable=t\r\nDestFields=" + value + "\r\n");
    const TIniFile ini(path);
    TTableDestOptions options;
    try {
        options.LoadFromFile(ini, "Load");
    } catch (const EOstrellaError&) {
        if (options.ItemCount() != 0) fuzz::Fail("a refused mapping leaves items behind", value);
        return 0;
    }
    (void)options.GetDescription();
    if (!Representable(options)) return 0;

    const std::filesystem::path copyPath = fuzz::WorkDir() / "fields-copy.xif";
    std::filesystem::remove(copyPath);
    TIniFile copy(copyPath);
    options.SaveToFile(copy, "Load");
    TTableDestOptions again;
    try {
        again.LoadFromFile(copy, "Load");
    } catch (const EOstrellaError&) {
        fuzz::Fail("a saved mapping does not load again", copy.ReadString("Load", "DestFields", ""));
    }
    // Item by item: SameAs also compares the order of the per-name lists, which a mapping that
    // names one field twice does not keep.
    bool same = again.ItemCount() == options.ItemCount();
    for (size_t i = 0; same && i < options.ItemCount(); ++i)
        same = again.FieldNameOf(i) == options.FieldNameOf(i) && again.DateFormatOf(i) == options.DateFormatOf(i) &&
               again.NullIfOf(i) == options.NullIfOf(i);
    if (!same)
        fuzz::Fail("a saved mapping loads otherwise", value + "\nsaved as: " + copy.ReadString("Load", "DestFields", ""));
    return 0;
}
