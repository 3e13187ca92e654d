#include "clock/clocktable.h"
#include "app/commandline.h"
#include "app/endsignals.h"
#include "app/form1.h"
#include "app/qtplatform.h"

#include <QApplication>

#include <optional>

int main(int argc, char *argv[])
{
    // First: a signal from here on ends the program with status 0, also while Qt starts.
    vintora::catchEndSignals();

    // --help, --version and bad options are answered without a display.
    if (const std::optional<int> code = vintora::answerCommandLine(argc, argv))
        return *code;

    // Chosen before Qt starts, which reads the platform once.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const QByteArray platform = vintora::preferredQtPlatform(
        QProcessEnvironment::systemEnvironment(), args);
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);

    std::optional<QApplication> app;
    {
        const vintora::SocketPaints socketPaints;
        vintora::startWithPlatformCheck([&] { app.emplace(argc, argv); }, args);
    }
    vintora::nameApplication();

    // A signal while the window starts (a warning box open, say) ends every event loop
    // running, and any box shown after it at once; the window then ends once it is made.
    vintora::EndSignals endSignals;
    bool endedWhileStarting = false;
    const auto endStart = [&] {
        endedWhileStarting = true;
        QCoreApplication::exit(0);
    };
    const QMetaObject::Connection starting = QObject::connect(
        &endSignals, &vintora::EndSignals::received, endStart);

    vintora::ClockTable clocks;
    vintora::Form1 window(clocks, QCoreApplication::applicationDirPath());
    QObject::disconnect(starting);
    if (endedWhileStarting) {
        window.endSession();
        return 0;
    }
    QObject::connect(&endSignals, &vintora::EndSignals::received, &window,
                     &vintora::Form1::endSession);
    // A session manager asks before it ends the session, which it may still cancel.
    QObject::connect(&*app, &QGuiApplication::commitDataRequest, &window,
                     &vintora::Form1::commitSettings);
    window.show();
    return app->exec();
}
