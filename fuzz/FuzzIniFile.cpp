// Fuzz target: INI files (session files, config.ini, the per-user state) as arbitrary bytes.
//
// Reads every section and key, then writes one new key, one integer and one existing key's own
// value back, and checks the promises of the INI layer: every other key reads as before (a write
// loses nothing), and what was written reads back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "fuzz/UFuzzSupport.h"
#include "persistence/UIniFile.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace {

using namespace ostrella;

using TEntries = std::map<std::pair<std::string, std::string>, std::string>;

constexpr std::string_view kAddedKey = "FuzzAddedKey";
constexpr std::string_view kIntegerKey = "FuzzIntegerKey";

TEntries ReadEntries(const TIniFile& ini) {
    TEntries entries;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            if (!ini.ValueExists(section, key)) fuzz::Fail("a listed key does not exist", section + "/" + key);
            entries.emplace(std::make_pair(section, key), ini.ReadString(section, key, "\x01"));
            (void)ini.ReadInteger(section, key, -7);
            (void)ini.ReadBool(section, key, true);
        }
    }
    return entries;
}

void ExpectUnchanged(const TEntries& before, const TEntries& after, std::string_view step,
                     std::string_view writtenSection, std::string_view writtenKey) {
    for (const auto& [name, value] : before) {
        if (SameText(name.first, writtenSection) && SameText(name.second, writtenKey)) continue;
        const auto found = after.find(name);
        const std::string now = found == after.end() ? "<missing>" : found->second;
        if (now != value)
            fuzz::Fail("a write changed another key",
                 std::string(step) + ": [" + name.first + "] " + name.second + " was '" + value + "', now '" + now + "'");
    }
}

// A value the INI format can hold and give back as it was: one line, no blanks or quotation
// marks at its ends (those are dropped on reading).
bool Representable(std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t' || value.front() == '"' || value.front() == '\''))
        return false;
    return IsValidUtf8(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInputCursor input(data, size);
    int64_t number = 0;
    for (int i = 0; i < 8; ++i) number = static_cast<int64_t>(static_cast<uint64_t>(number) << 8 | input.Byte());
    const std::filesystem::path path = fuzz::WriteInput("input.ini", input.Rest());
    TIniFile ini(path);
    try {
        (void)ini.ReadText();
        const TEntries before = ReadEntries(ini);
        const auto sections = ini.ReadSections();
        const std::string section = sections.empty() ? std::string("Load") : sections.front();

        ini.WriteString(section, kAddedKey, "added value");
        TEntries after = ReadEntries(ini);
        ExpectUnchanged(before, after, "new key", section, kAddedKey);
        if (ini.ReadString(section, kAddedKey, "") != "added value")
            fuzz::Fail("a new key does not read back", section);

        ini.WriteInteger(section, kIntegerKey, number);
        if (ini.ReadInteger(section, kIntegerKey, 0) != number)
            fuzz::Fail("an integer does not read back", std::to_string(number));
        after = ReadEntries(ini);
        ExpectUnchanged(before, after, "integer", section, kIntegerKey);

        // Writing a key's own value back changes nothing that can be read.
        for (const auto& [name, value] : before) {
            if (!Representable(value)) continue;
            if (ini.ReadString(name.first, name.second, "\x01") != value) continue;  // a later twin
            ini.WriteString(name.first, name.second, value);
            if (ini.ReadString(name.first, name.second, "\x01") != value)
                fuzz::Fail("a value written back reads otherwise", name.first + "/" + name.second + " '" + value + "'");
            after = ReadEntries(ini);
            ExpectUnchanged(before, after, "rewrite", name.first, name.second);
            break;
        }
        ini.DeleteKey(section, kAddedKey);
        if (ini.ValueExists(section, kAddedKey)) fuzz::Fail("a deleted key is still there", section);
    } catch (const EOstrellaError&) {
        // Unreadable text is refused with a message naming the file.
    }
    return 0;
}
