#include "app/clocktable.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELQ"));
    QApplication::setOrganizationName(QStringLiteral("ZELQ"));

    vintora::ClockTable clocks;
    vintora::Form1 window(clocks, QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
