// The XML source page on a big file: the time from choosing the file to the tree and the preview
// shown, next to the XML reader's own Open of the record path the page lands on, in one process.
//
// Usage: source_page_timing FILE memory|stream [repetitions, default 3]
//   memory  files are read whole (the default threshold, raised above the file's size)
//   stream  every file is read as a stream ([Xml] StreamAboveMB = 0)
// Each repetition reads the file once to warm the system's file cache, then times the reader and
// a fresh page, with the document cache emptied before each. Run it under
// `flock /work/bench.lock` and note the load average (`uptime`).
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "persistence/UAppSettings.h"
#include "source/UXmlDocumentCache.h"
#include "source/UXmlReader.h"
#include "source/UXmlSourceOptions.h"
#include "ui/kit/UPrompt.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/source/UPreviewSheetModel.h"
#include "ui/source/UXmlSourceController.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

void WarmFileCache(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(size_t{1} << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

struct TPageRun {
    double seconds = 0;
    std::string path;
    std::string rows;
    int columns = 0;
};

TPageRun TimePage(const std::string& file) {
    TOpenXmlDlg page;
    TXmlSourceUIPackage package;
    package.Bind(page);
    TXmlSourceController controller;
    controller.Init(package);
    TXmlSourceOptions options;
    controller.SetOptions(&options);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    controller.SetDataFile(file, "");
    QApplication::processEvents();  // the tree and the preview painted
    TPageRun run;
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    run.path = controller.XmlView().SelectedPath().toStdString();
    run.rows = page.RowsLabel()->text().toStdString();
    run.columns = controller.XmlView().Sheet().columnCount();
    return run;
}

double TimeReader(const std::string& file, const std::string& dataItem) {
    QElapsedTimer timer;
    timer.start();
    TXmlReader reader;
    reader.SetFileName(file);
    reader.SetDataItem(dataItem);
    reader.Open();
    reader.Close();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The reader's steps of the page one by one, in its order, the document cache kept between them
// as the page keeps it: where the page's time goes.
void PrintSteps(const std::string& file, const std::string& path) {
    TXmlDocCache::Clear();
    const std::string top = path.substr(0, path.find('|'));
    TXmlReader reader;
    reader.SetFileName(file);
    QElapsedTimer timer;
    const auto step = [&](const char* name, const auto& work) {
        timer.start();
        try {
            work();
            std::printf("  step %-34s %.2f s\n", name, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        } catch (const std::exception& e) {
            std::printf("  step %-34s failed after %.2f s: %s\n", name, static_cast<double>(timer.nsecsElapsed()) / 1e9, e.what());
        }
    };
    step("ReadRootName", [&] { reader.ReadRootName(); });
    step("ListChildElementNames of the top", [&] {
        reader.SetDataItem(top);
        reader.SetListHeadOnly(true);  // as the page lists a big file
        reader.ListChildElementNames();
        reader.SetListHeadOnly(false);
    });
    step("Open of the record node", [&] {
        reader.SetDataItem(path);
        reader.Open();
        reader.Close();
    });
    // Not done by the page for a big file: the top node as one record.
    step("Open of the top node (not done)", [&] {
        reader.SetDataItem(top);
        reader.Open();
        reader.Close();
    });
    TXmlDocCache::Clear();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE memory|stream [repetitions]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string file = argv[1];
    const std::string mode = argv[2];
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    AppSettings().XmlStreamAboveMB = mode == "stream" ? 0 : (int64_t{1} << 40);
    TScriptedPrompt prompt;
    const TPromptOverride usePrompt(prompt);

    std::vector<double> readerTimes;
    std::vector<double> pageTimes;
    TPageRun last;
    for (int i = 0; i < repetitions; ++i) {
        WarmFileCache(file);
        TXmlDocCache::Clear();
        last = TimePage(file);
        pageTimes.push_back(last.seconds);
        for (const auto& entry : prompt.Entries)
            std::fprintf(stderr, "page said (%s): %s\n", qPrintable(entry.kind), qPrintable(entry.text));
        prompt.Entries.clear();
        TXmlDocCache::Clear();
        readerTimes.push_back(TimeReader(file, last.path.empty() ? std::string() : last.path));
        TXmlDocCache::Clear();
    }
    std::printf("%s, %s: page landed on %s (%d columns, %s)\n", file.c_str(), mode.c_str(), last.path.c_str(), last.columns,
                last.rows.c_str());
    for (int i = 0; i < repetitions; ++i)
        std::printf("  run %d: page %.2f s, reader Open %.2f s\n", i + 1, pageTimes[static_cast<size_t>(i)],
                    readerTimes[static_cast<size_t>(i)]);
    PrintSteps(file, last.path);
    const double page = Median(pageTimes);
    const double reader = Median(readerTimes);
    std::printf("  median: page %.2f s, reader Open %.2f s, page / reader %.2f\n", page, reader, page / reader);
    return 0;
}
