// Makes the picture of the record viewer for the README: an archive of the demo deck's
// fictional people read over one month, queried through the window's month shortcut,
// and the window grabbed from the display as a PNG.
// Usage: norlen_shot OUTPUT.png   (run under a display, e.g. xvfb-run -a)
#include "readersim/demo_deck.h"
#include "common/face/fonts.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "norlen/norlen_dialog.h"
#include "platform/profile.h"
#include "platform/systime.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

constexpr int kReads = 60;

// The demo cards read in turn, twice a day on most days of March 2024: two pages.
bool WriteArchive(const std::string& path)
{
    const std::vector<DemoCard> deck = DemoDeck();
    std::vector<ProfileWrite> writes;
    for (int n = 1; n <= kReads; ++n) {
        const DemoCard& card = deck[(n * 7) % deck.size()];
        const BuiltMessage message = BuildBaseMessage(card.fields);
        const SystemTime time{2024, 3, 0, uint16_t(1 + (n - 1) / 2), uint16_t(8 + n % 2 * 6 + n % 3), uint16_t(n * 13 % 60),
                              uint16_t(n * 29 % 60), 0};
        char section[16];
        std::snprintf(section, sizeof section, "%05d", n);
        writes.push_back({section, "Info", EncodeProfileStruct(message.bytes.data(), kBaseMessageBytes)});
        writes.push_back({section, "TimeStamp", EncodeProfileStruct(&time, sizeof time)});
        if (n % 5 == 0)
            writes.push_back({section, "Address", GbkFromUtf8("滨江市临河区青石路18号")});
    }
    writes.push_back({"Summary", "counter", std::to_string(kReads)});
    return WritePrivateProfileBatch(path.c_str(), writes);
}

void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: norlen_shot OUTPUT.png\n");
        return 2;
    }
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    InstallFontSubstitutions();

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()) || !QDir().mkdir("bmp") ||
        !WriteArchive(GbkFromQString(work.filePath("bmp/persons.txt")))) {
        std::fprintf(stderr, "cannot prepare the archive\n");
        return 1;
    }

    CNorlenDlg viewer;
    viewer.move(0, 0);
    viewer.resize(1180, 760);
    viewer.show();
    auto* tree = viewer.findChild<QTreeWidget*>();
    QTreeWidgetItem* year = tree->topLevelItem(2024 - 2006);
    tree->expandItem(year);
    tree->setCurrentItem(year->child(2)); // 3月
    tree->scrollToItem(year->child(11));
    Wait(500);

    const QPixmap shot = viewer.screen()->grabWindow(viewer.winId());
    if (shot.isNull() || !shot.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
