// Opens each window of the program in a defined state and saves a PNG of it, so a person can
// look at every window (scripts/screenshots runs it under Xvfb at 1x and 2x). With --check it
// verifies instead that every expected PNG exists and is not blank. The windows themselves are
// registered by the UShots<Area>.cpp files beside this one.
//
//   ostrella_screenshots OUTPUT_FOLDER
//   ostrella_screenshots --check FOLDER...
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>
#include <vector>

#include "ui/screenshots/UShots.h"

namespace ostrella::ui::shots {

namespace {

struct TShotGroup {
    QStringList names;
    std::function<bool(const TShotContext&)> take;
};

std::vector<TShotGroup>& Groups() {
    static std::vector<TShotGroup> groups;
    return groups;
}

}  // namespace

bool RegisterShots(QStringList names, std::function<bool(const TShotContext&)> take) {
    Groups().push_back({std::move(names), std::move(take)});
    return true;
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool Save(QWidget& window, const QString& folder, const QString& name) {
    // As large as the window asks to be, as far as the screen allows (adjustSize stops at two
    // thirds of it, which at 2x on 1024x768 squeezes every window).
    const QSize room = QGuiApplication::primaryScreen()->availableSize();
    window.resize(window.sizeHint().expandedTo(window.minimumSizeHint()).boundedTo(room));
    window.show();
    Settle();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = window.grab().save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", qPrintable(file));
    window.hide();
    return saved;
}

}  // namespace ostrella::ui::shots

namespace {

using namespace ostrella::ui::shots;

// Not blank: more than a handful of colours (a page of one colour, or one colour with a
// frame, is what an empty or broken window looks like).
bool Check(const QString& folder) {
    bool ok = true;
    for (const TShotGroup& group : Groups()) {
        for (const QString& name : group.names) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
            const QImage image(file);
            if (image.isNull()) {
                std::fprintf(stderr, "missing or unreadable: %s\n", qPrintable(file));
                ok = false;
                continue;
            }
            QSet<QRgb> colours;
            for (int y = 0; y < image.height() && colours.size() <= 8; y += 2)
                for (int x = 0; x < image.width() && colours.size() <= 8; x += 2) colours.insert(image.pixel(x, y));
            if (colours.size() <= 8) {
                std::fprintf(stderr, "blank: %s (%lld colours)\n", qPrintable(file), static_cast<long long>(colours.size()));
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: ostrella_screenshots OUTPUT_FOLDER | --check FOLDER...\n");
        return 2;
    }
    if (args.front() == QLatin1String("--check")) {
        bool ok = args.size() > 1;
        for (const QString& folder : args.mid(1)) ok = Check(folder) && ok;
        return ok ? 0 : 1;
    }
    const QString folder = args.front();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot create \"%s\"\n", qPrintable(folder));
        return 1;
    }
    QTemporaryDir state;
    const TShotContext context{folder, state.path()};
    bool ok = !Groups().empty();
    for (const TShotGroup& group : Groups()) ok = group.take(context) && ok;
    return ok ? 0 : 1;
}
