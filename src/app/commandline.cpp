/*
 * Sorts the program's arguments into four outcomes and carries out the three that end it.
 * answerCommandLine turns argv into strings, has parseCommandLine judge them, then prints the
 * help, the version or the error and returns an exit code; an empty result means that the program
 * starts. The parser only checks Qt's options and steps over them, and argv is never changed, so
 * they are still there for the application object.
 */
#include "app/commandline.h"

#include "info/versioninfo.h"

#include <QFileInfo>

#include <cstdio>
#include <map>

namespace vintora {

namespace {

// Qt's own options, which QGuiApplication and QApplication take from the command line,
// each also with two dashes, and how each takes its value.
enum class ValueForm {
    None,         // -reverse
    Next,         // -platform offscreen
    Equals,       // -qmljsdebugger=port:1234
    NextOrEquals, // -style fusion, -style=fusion
};

// Keys are bare names, without dashes or value. The form tells the parser whether an option fills
// one argument or two; a wrong form would make it judge a value as an option, or swallow an option
// as a value.
const std::map<QString, ValueForm> QtOptions {
    {QStringLiteral("platform"), ValueForm::Next},
    {QStringLiteral("platformpluginpath"), ValueForm::Next},
    {QStringLiteral("platformtheme"), ValueForm::Next},
    {QStringLiteral("plugin"), ValueForm::Next},
    {QStringLiteral("qwindowgeometry"), ValueForm::Next},
    {QStringLiteral("geometry"), ValueForm::Next},
    {QStringLiteral("qwindowicon"), ValueForm::Next},
    {QStringLiteral("qwindowtitle"), ValueForm::Next},
    {QStringLiteral("title"), ValueForm::Next},
    {QStringLiteral("display"), ValueForm::Next},
    {QStringLiteral("name"), ValueForm::Next},
    {QStringLiteral("session"), ValueForm::Next},
    {QStringLiteral("style"), ValueForm::NextOrEquals},
    {QStringLiteral("stylesheet"), ValueForm::NextOrEquals},
    {QStringLiteral("qmljsdebugger"), ValueForm::Equals},
    {QStringLiteral("reverse"), ValueForm::None},
    {QStringLiteral("widgetcount"), ValueForm::None},
    {QStringLiteral("testability"), ValueForm::None},
    {QStringLiteral("nograb"), ValueForm::None},
    {QStringLiteral("dograb"), ValueForm::None},
    {QStringLiteral("sync"), ValueForm::None},
};

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// Goes left to right, and the first argument that settles the outcome wins: "--help --bogus" gives
// Help, "--bogus --help" gives Error.
CommandLine parseCommandLine(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--help" || arg == u"-h")
            return {CommandLine::Action::Help, {}};
        if (arg == u"--version" || arg == u"-v")
            return {CommandLine::Action::Version, {}};
        // An empty argument ends here too, since it starts with no dash. Whatever passes has a
        // dash and at least one more character.
        if (!arg.startsWith(u'-') || arg == u"-")
            return {CommandLine::Action::Error,
                    QStringLiteral("unexpected argument '%1': the program takes no file "
                                   "names (its catalogue is ZELQ.dat in its own folder)")
                        .arg(arg)};
        // "--style=fusion" becomes "style=fusion", the sign is found at 5, and the name is cut to
        // "style". A bare "--" leaves an empty name, which matches no key and ends as an unknown
        // option.
        QString name = arg.sliced(arg.startsWith(u"--") ? 2 : 1);
        const qsizetype eq = name.indexOf(u'=');
        const bool equals = eq >= 0;
        if (equals)
            name.truncate(eq);
        if (const auto o = QtOptions.find(name); o != QtOptions.end()) {
            const ValueForm form = o->second;
            // The value is in this same argument, so nothing more is skipped; an empty one, as in
            // "-style=", passes too.
            if (equals && (form == ValueForm::Equals || form == ValueForm::NextOrEquals))
                continue;
            if (!equals && form == ValueForm::None)
                continue;
            if (!equals && (form == ValueForm::Next || form == ValueForm::NextOrEquals)) {
                if (i + 1 == args.size())
                    return {CommandLine::Action::Error,
                            QStringLiteral("option '%1' needs a value").arg(arg)};
                // The value is stepped over unread, so in "-title --help" the second word is the
                // title and no help is shown.
                ++i;
                continue;
            }
        }
        // Reached by names outside the table and also by known names in the wrong form, such as
        // "-platform=offscreen", "-reverse=1" or "-qmljsdebugger" alone.
        return {CommandLine::Action::Error, QStringLiteral("unknown option '%1'").arg(arg)};
    }
    return {};
}

QString versionText()
{
    const VersionInfo &v = programVersionInfo();
    return QStringLiteral("zelq (%1) %2.%3.%4\n%5\n")
        .arg(v.ProductName, QString::number(v.major), QString::number(v.minor),
             QString::number(v.revision), v.LegalCopyright);
}

QString helpText(const QString &programFolder)
{
    // A file of the folder that is a link (the package's catalogue, kept in /etc) is
    // named where it really is, which is the file to edit.
    const auto file = [&](const char *name, const char *what) {
        // The width of -10 pads on the right: "ZELQ.dat" gets two spaces, "ZELQ.zones" none, so
        // the descriptions line up.
        QString line =
            QStringLiteral("  %1 %2\n").arg(QLatin1String(name), -10).arg(QLatin1String(what));
        const QFileInfo info(programFolder + u'/' + QLatin1String(name));
        if (info.isSymLink())
            line += QStringLiteral("             a link to %1\n").arg(info.symLinkTarget());
        return line;
    };
    // The texts for %2 to %4 bring their own line ends, so none stands between them here.
    return QStringLiteral(
               "Usage: zelq [OPTION]...\n"
               "Vintora, a world clock: the local time and four places of your choice on\n"
               "analog faces, in one small window.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n"
               "\n"
               "Qt's own options, such as -platform NAME or -display DISPLAY, are passed on.\n"
               "\n"
               "Files, in the program's folder %1:\n"
               "%2%3%4"
               "Settings: ~/.config/ZELQ/ZELQ.conf, section [Start]; its Editor key names\n"
               "the program that File > Edit Data starts. Keys it lacks are read from\n"
               "ZELQ/ZELQ.conf in $XDG_CONFIG_DIRS (/etc/xdg), which the program never writes.\n"
               "\n"
               "The manual page zelq(1) says more.\n"
               "\n"
               "Report bugs at: %5\n")
        .arg(programFolder,
             file("ZELQ.dat", "the location catalogue (File > Edit Data, then Update Data)"),
             file("ZELQ.zones", "the places that follow a time zone, and their zones"),
             file("zelq.HLP", "the help (F1)"), QStringLiteral(VINTORA_BUGS_URL));
}

// The result is the folder without the file's name, and is empty if the link cannot be resolved.
QString runningProgramFolder()
{
    // The kernel's link to the running file; a link on PATH to it is already resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList args;
    // Starts at 1 because argv[0] is the program's name, which the parser would reject as a file
    // name.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        print(stdout, helpText(runningProgramFolder()));
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::Error:
        print(
            stderr,
            QStringLiteral("zelq: %1\nTry 'zelq --help' for more information.\n").arg(line.error));
        return 2;
    }
    return std::nullopt;
}

} // namespace vintora
