// Load time of a full location data file (32,767 records): ReadDataFile on the real
// main window (read, parse, sort, fill the four pickers), against a plain parse of the
// same bytes (lines split at commas into texts) as the yardstick. Then a file that is
// mostly one run of line ends, which must cost no more than its size.
#include "clock/clocktable.h"
#include "app/form1.h"
#include "app/qtplatform.h"
#include "form1access.h"
#include "locations/datafile.h"

#include <QApplication>
#include "waitforpaint.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <functional>
#include <utility>
#include <vector>

using namespace vintora;

namespace {

constexpr int Runs = 7;

// The median of Runs timings, in milliseconds.
double medianMs(const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[Runs / 2];
}

QByteArray catalogue(int records = MaxLocations)
{
    // Names of realistic length, in no order, with a sprinkling of capitals.
    QByteArray b;
    for (int i = 0; i < records; ++i) {
        const int n = (i * 7919) % records;
        b += (n % 3 ? "place " : "Place ") + QByteArray::number(n) + " on the coast,"
             + QByteArray::number(n % 1500 - 720) + "," + QByteArray::number(n % 2 * 60) + "\r\n";
    }
    return b;
}

// The shipped catalogue repeated to some 600 KB, 300,000 line ends, and one more record.
QByteArray blankRun()
{
    QFile shipped(QStringLiteral(SHIPPED_CATALOGUE));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    const QByteArray one = shipped.readAll();
    QByteArray b;
    while (b.size() < 600 * 1024)
        b += one;
    return b + QByteArray(300000, '\n') + "Last,0,0\r\n";
}

// A file of about `size` bytes of one pathological kind: the shipped catalogue followed by
// one long run of line ends, or a single record whose name takes the whole file.
QByteArray blankLines(qsizetype size)
{
    return "First,0,0\r\n" + QByteArray(size, '\n') + "Last,0,0\r\n";
}

QByteArray hugeName(qsizetype size)
{
    return QByteArray(size, 'n') + ",60,0\r\n";
}

} // namespace

// The first opening of a picker's list, up to its rows painted, for callgrind
// (--toggle-collect=benchPopup).
extern "C" __attribute__((noinline)) void benchPopup(QComboBox *picker)
{
    picker->showPopup();
    waitForPaint(picker->view()->viewport());
}

// One load of the full file, for callgrind (--toggle-collect=benchLoad).
extern "C" __attribute__((noinline)) void benchLoad(Form1 &w)
{
    ui(w).ReadDataFile();
}

int main(int argc, char *argv[])
{
    // bench_catalogue write FILE N: a catalogue of N records like the one measured here.
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const QByteArray b = catalogue(std::atoi(argv[3]));
        QFile out(QString::fromLocal8Bit(argv[2]));
        return out.open(QIODevice::WriteOnly) && out.write(b) == b.size() ? 0 : 1;
    }
    QTemporaryDir config, folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Made as main() makes it, for the list's opening on X.
    std::optional<QApplication> application;
    {
        const SocketPaints socketPaints;
        application.emplace(argc, argv);
    }

    const QByteArray bytes = catalogue();
    QFile f(folder.filePath("ZELQ.dat"));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return 1;
    f.close();

    // bench_catalogue load: the load of the full file once, and nothing else.
    if (argc > 1 && std::strcmp(argv[1], "load") == 0) {
        ClockTable clocks;
        Form1 w(clocks, folder.path());
        w.show();
        QCoreApplication::processEvents();
        benchLoad(w);
        std::printf("load of %d records\n", int(ui(w).model.Locations.LocCount) + 1);
        return 0;
    }
    // bench_catalogue popup: the first opening of a picker's list on a shown window.
    if (argc > 1 && std::strcmp(argv[1], "popup") == 0) {
        ClockTable clocks;
        Form1 w(clocks, folder.path());
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return 1;
        QCoreApplication::processEvents();
        benchPopup(ui(w).Combo1[0]);
        std::printf("first opening of a list of %d names\n", ui(w).Combo1[0]->count());
        return ui(w).Combo1[0]->view()->isVisible() ? 0 : 1;
    }

    qsizetype sink = 0;
    const double plain = medianMs([&] {
        QFile in(folder.filePath("ZELQ.dat"));
        in.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = in.readAll().split('\n');
        for (const QByteArray &line : lines)
            sink += QString::fromUtf8(line.trimmed()).split(u',').size();
    });
    const double parse = medianMs([&] {
        sink += parseDataFile(readDataFileBytes(folder.filePath("ZELQ.dat")).bytes).table.LocCount;
    });

    const LocationTable table = parseDataFile(bytes).table;
    const double sort = medianMs([&] { sink += sortedNames(table).size(); });

    ClockTable clocks;
    Form1 w(clocks, folder.path());
    w.show();
    QCoreApplication::processEvents();
    const double load = medianMs([&] { ui(w).ReadDataFile(); });
    const double update = medianMs([&] { ui(w).Command3_Click(); });
    const double popup = medianMs([&] {
        ui(w).Combo1[0]->showPopup();
        QCoreApplication::processEvents();
        ui(w).Combo1[0]->hidePopup();
    });

    std::printf("location catalogue, %d records, %lld bytes, median of %d runs\n",
                int(ui(w).model.Locations.LocCount) + 1, qint64(bytes.size()), Runs);
    std::printf("  plain parse (split lines and commas)   %8.1f ms\n", plain);
    std::printf("  parseDataFile (read, decode, fields)   %8.1f ms  (%.1fx plain)\n", parse,
                parse / plain);
    std::printf("  sortedNames alone                      %8.1f ms\n", sort);
    std::printf("  ReadDataFile (+ sort, 4 pickers)       %8.1f ms  (%.1fx plain)\n", load,
                load / plain);
    std::printf("  Update Data (+ 4 lookups)              %8.1f ms  (%.1fx plain)\n", update,
                update / plain);
    std::printf("  opening a picker's list                %8.1f ms\n", popup);

    const QByteArray blanks = blankRun();
    if (blanks.isEmpty() || f.open(QIODevice::WriteOnly | QIODevice::Truncate) == false
        || f.write(blanks) != blanks.size())
        return 1;
    f.close();
    const double blankParse = medianMs([&] { sink += parseDataFile(blanks).table.LocCount; });
    // The file holds more records than the table: the load's warning is answered at once.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    answer.start(0);
    const double blankLoad = medianMs([&] { ui(w).ReadDataFile(); });
    answer.stop();
    const double blankPlain = medianMs([&] {
        const QList<QByteArray> lines = blanks.split('\n');
        for (const QByteArray &line : lines)
            sink += QString::fromUtf8(line.trimmed()).split(u',').size();
    });
    std::printf("shipped catalogue to 600 KB, 300,000 line ends, one record: %lld bytes\n",
                qint64(blanks.size()));
    std::printf("  plain parse (split lines and commas)   %8.1f ms\n", blankPlain);
    std::printf("  parseDataFile                          %8.1f ms  (%.1fx plain)\n", blankParse,
                blankParse / blankPlain);
    std::printf("  ReadDataFile (+ sort, 4 pickers, box)  %8.1f ms\n", blankLoad);

    // Time per byte of a file eight times larger against that of a small one: 1 for a
    // load that is linear in the size, 8 for one that grows with its square.
    std::printf("linear in size: ReadDataFile at 8 MB against 1 MB, time per byte (1 = linear)\n");
    answer.start(0);
    for (const auto &[name, make] :
         {std::pair {"blank lines", &blankLines}, std::pair {"one huge name", &hugeName}}) {
        double ms[2] = {};
        const qsizetype sizes[2] = {1 << 20, 8 << 20};
        for (int k = 0; k < 2; ++k) {
            const QByteArray b = make(sizes[k]);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size())
                return 1;
            f.close();
            ms[k] = medianMs([&] { ui(w).ReadDataFile(); });
        }
        std::printf("  %-14s 1 MB %7.1f ms, 8 MB %7.1f ms, per byte %.2f\n", name, ms[0], ms[1],
                    ms[1] / 8 / ms[0]);
    }
    answer.stop();
    return sink == 0;
}
