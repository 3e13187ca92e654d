// A fuzz target without libFuzzer: runs its function once on every file named, or on
// every file of every folder named. The ordinary and the sanitizer builds replay the
// seed corpus this way as a test, with the same property checks the fuzzer applies.
#include "fuzzcheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

// libFuzzer calls this once before the first input, where a target defines it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int run = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
        } else {
            files << arg;
        }
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            const QByteArray bytes = f.readAll();
            std::fprintf(stderr, "%s (%lld bytes)\n", qPrintable(path), qlonglong(bytes.size()));
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                   std::size_t(bytes.size()));
            ++run;
        }
    }
    if (run == 0) {
        std::fprintf(stderr, "no input given\n");
        return 2;
    }
    std::fprintf(stderr, "%d inputs, every property held\n", run);
    return 0;
}
