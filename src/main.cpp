#include "app/clocktable.h"
#include "app/commandline.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // --help, --version and bad options are answered without a display.
    if (const std::optional<int> code = vintora::answerCommandLine(argc, argv))
        return *code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELQ"));
    QApplication::setOrganizationName(QStringLiteral("ZELQ"));

    vintora::ClockTable clocks;
    vintora::Form1 window(clocks, QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
