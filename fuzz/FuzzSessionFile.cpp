// Fuzz target: session files (".xif" 1 To 1, ".xin" N To 1) loaded the way an unattended run
// loads them, without a database.
//
// Byte 0 chooses the extension; the rest is the file. Keys that name files, folders or a download
// are pointed into the target's own folder first (through the INI layer, so exactly the keys that
// loading reads), because a loaded session reads its source file, scans its folder and downloads
// its URL. A session that loads is saved and loaded again and must come back the same (or at
// least save the same text again).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/UConvertSessionObjectFactory.h"
#include "engine/UConvertSession.h"
#include "fuzz/UFuzzSupport.h"
#include "persistence/UIniFile.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace {

using namespace ostrella;

// Keys whose values lead outside the session file, and what they are replaced with.
std::map<std::string, std::string> SafeValues() {
    const std::string dir = fuzz::WorkDir().string();
    return {{"sourcefile", dir + "/data/orders.xml"}, {"datafile", dir + "/data/orders.xml"},
            {"datafolder", dir + "/data"},            {"sourceurl", ""},
            {"logfile", dir + "/out/run.log"},        {"movetofolder", dir + "/out/moved"},
            {"savetosqlfile", dir + "/out/script.sql"}};
}

void WriteSourceData() {
    fuzz::WriteInput("data/orders.xml",
                     "<?xml version=\"1.0\"?>\n<orders><order id=\"1\"><date>2024-01-31</date><total>12.50</total>"
                     "<lines><line sku=\"a\">2</line><line sku=\"b\">1</line></lines></order>"
                     "<order id=\"2\"><date>31/01/2024 10:00</date><total>-3,5</total><lines/></order></orders>\n");
    fuzz::WriteInput("data/more.xml", "<orders><order id=\"3\"><date>Jan 5 2024</date></order></orders>");
    std::filesystem::create_directories(fuzz::WorkDir() / "out");
}

// Points every path key of every section at the target's folder. False when that failed.
bool Neutralize(TIniFile& ini) {
    static const std::map<std::string, std::string> safe = SafeValues();
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section)) {
            const auto found = safe.find(FoldCase(key));
            if (found == safe.end()) continue;
            ini.WriteString(section, key, found->second);
            if (ini.ReadString(section, key, "\x01") != found->second) return false;
        }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkDir();
    WriteSourceData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInputCursor input(data, size);
    const char* ext = (input.Byte() & 1) ? "input.xin" : "input.xif";
    const std::filesystem::path path = fuzz::WriteInput(ext, input.Rest());
    TXmlToDBSessionObjectFactory factory;
    std::unique_ptr<TConvertSession> session;
    try {
        TIniFile ini(path);
        if (!Neutralize(ini)) return 0;
        session = LoadSession(factory, path);
        (void)session->Describe();
        (void)session->DisplayName();
        (void)session->IsBlank();
        (void)session->ItemCount();
    } catch (const EOstrellaError&) {
        return 0;  // refused with a message
    }

    // What was loaded survives saving and loading again.
    const std::filesystem::path copy = fuzz::WorkDir() / (std::string("copy") + path.extension().string());
    std::filesystem::remove(copy);
    session->SaveToFile(copy);
    std::unique_ptr<TConvertSession> again;
    try {
        again = LoadSession(factory, copy);
    } catch (const EOstrellaError& e) {
        fuzz::Fail("a saved session does not load again", e.what());
    }
    if (again->SameAs(*session)) return 0;
    // SameAs also compares the order of per-name lists, which a mapping that names one field twice
    // (in any letter case) does not keep; what is saved must still be the same text.
    const std::filesystem::path second = fuzz::WorkDir() / (std::string("copy2") + path.extension().string());
    std::filesystem::remove(second);
    again->SaveToFile(second);
    const std::string first = TIniFile(copy).ReadText();
    if (TIniFile(second).ReadText() != first)
        fuzz::Fail("a saved session loads as another session", first + "\nsaved again as\n" + TIniFile(second).ReadText());
    return 0;
}
