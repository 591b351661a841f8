// "Open in LibreOffice" starts LibreOffice's own command on the saved package, whatever
// the desktop's default for .odb files is, and says so when there is no LibreOffice.
#include "html/DesktopOpener.h"
#include "view/JobOutcomeDisplay.h"
#include "view/LibreOfficeLauncher.h"
#include "view/LibreOfficeLinkHandler.h"
#include "view/ViewSeams.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tavrin::view {
namespace {

// PATH and XDG_DATA_HOME point into a scratch folder, where stand-ins for LibreOffice's
// commands write the arguments they were started with next to themselves.
class LibreOfficeLauncherTest : public ::testing::Test {
protected:
    // PATH is replaced by the scratch bin folder alone, so the only commands the lookup can find
    // are the ones AddCommand makes there. XDG_DATA_HOME points at the scratch data folder, where
    // the flatpak exports path of the cases lives. The message box function is swapped for one
    // that records the HTML and answers 1, so no dialog blocks the test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both values are saved before they are overwritten, so TearDown can put them back.
        // qgetenv gives a null array for an unset variable, and TearDown uses that to unset it
        // rather than set it empty.
        savedPath = qgetenv("PATH");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("PATH", dir.filePath(QStringLiteral("bin")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        // The recorder captures this, so TearDown must put the previous function back before the
        // fixture is destroyed.
        previousMessageBox = SetMessageBoxFunction([this](QWidget*, const QString& html, const QString&, unsigned) {
            messages << html;
            return 1;
        });
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        // A variable that was unset before the test is unset again, not left set to an empty
        // value.
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
        SetMessageBoxFunction(previousMessageBox);
    }

    // A command at RELATIVE (under the scratch folder) that records its arguments.
    QString AddCommand(const QString& relative, bool executable = true)
    {
        // The script writes its arguments one per line to a .tmp file next to itself ("$0") and
        // then moves it to .args. Once .args exists, it is already complete for ArgumentsOf.
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && /bin/mv \"$0.args.tmp\" \"$0.args\"\n");
        script.close();
        // Leaving out ExeOwner makes a file that exists on PATH but cannot be run, which the
        // lookup must pass over.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        script.setPermissions(permissions);
        return path;
    }

    // The arguments the command at PATH was started with, once it has run.
    static QStringList ArgumentsOf(const QString& path)
    {
        QFile args(path + QStringLiteral(".args"));
        // The command is polled for up to 30 seconds in 20 ms steps. qWait keeps the event loop
        // running, so a start that waits on queued events can still happen.
        const QDeadlineTimer deadline(30000);
        while (!args.exists() && !deadline.hasExpired())
            QTest::qWait(20);
        // A readable marker in place of the arguments makes a mismatch in EXPECT_EQ say that the
        // command never ran.
        if (!args.open(QIODevice::ReadOnly))
            return {QStringLiteral("<never started>")};
        // SkipEmptyParts drops the empty piece after the last newline. An empty argument would be
        // dropped the same way.
        return QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QByteArray savedPath;
    QByteArray savedDataHome;
    MessageBoxFunction previousMessageBox;
    QStringList messages;
};

// The expected order is libreoffice, then soffice, then the flatpak export under XDG_DATA_HOME,
// and the flatpak name on PATH when it is the only command. The command found is given "--base"
// and the file.
TEST_F(LibreOfficeLauncherTest, CommandIsLibreOfficesOwnInTheOrderItIsLookedFor)
{
    const QString file = QStringLiteral("/srv/out/TAVRINREP_Sales.odb");
    const QString flatpak = QStringLiteral("data/flatpak/exports/bin/org.libreoffice.LibreOffice");
    struct Case {
        const char* name;
        QStringList commands;   // made under the scratch folder
        QString chosen;         // empty: none
    };
    const Case cases[] = {
        {"libreoffice first", {"bin/soffice", "bin/libreoffice", flatpak}, "bin/libreoffice"},
        {"soffice without libreoffice", {"bin/soffice", flatpak}, "bin/soffice"},
        {"a Flatpak LibreOffice off PATH", {flatpak}, flatpak},
        {"a Flatpak LibreOffice on PATH", {"bin/org.libreoffice.LibreOffice"}, "bin/org.libreoffice.LibreOffice"},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole scratch folder is wiped between cases, data included, so no command left by an
        // earlier case can be chosen. Then bin is made again.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
        for (const QString& command : c.commands)
            AddCommand(command);
        // When no case command exists, the expected result is an empty list, not a list with an
        // empty command.
        const QStringList expected =
            c.chosen.isEmpty() ? QStringList{} : QStringList{dir.filePath(c.chosen), QStringLiteral("--base"), file};
        EXPECT_EQ(LibreOfficeCommand(file), expected);
    }
}

TEST_F(LibreOfficeLauncherTest, AFileThatIsNotExecutableIsNoLibreOffice)
{
    // libreoffice is present but not executable, so the lookup must fall through to soffice.
    // value(0) yields an empty string on an empty list, which keeps a failure readable.
    AddCommand(QStringLiteral("bin/libreoffice"), false);
    const QString soffice = AddCommand(QStringLiteral("bin/soffice"));
    EXPECT_EQ(LibreOfficeCommand(QStringLiteral("/a.odb")).value(0), soffice);
}

TEST_F(LibreOfficeLauncherTest, RelativeFilesAreGivenAbsolute)
{
    // value(2) is the file argument, after the command and "--base". Its absolute form starts with
    // '/', so it cannot be read as an option.
    AddCommand(QStringLiteral("bin/libreoffice"));
    // "-x.odb" must not reach LibreOffice as an option.
    EXPECT_EQ(LibreOfficeCommand(QStringLiteral("-x.odb")).value(2), QDir::current().absoluteFilePath(QStringLiteral("-x.odb")));
}

TEST_F(LibreOfficeLauncherTest, LinksCarryEveryFileNameThroughTheMessageBoxsHtml)
{
    // The names carry a space, '#', '?', '%', both quote marks, angle brackets, '&' and non-ASCII
    // letters. "%41" would turn into "A" if the link were decoded twice.
    for (const QString& name : {QStringLiteral("plain.odb"), QStringLiteral("with space.odb"), QStringLiteral("a#b?c.odb"),
                               QStringLiteral("100%.odb"), QStringLiteral("it's \"q\" <x>.odb"),
                               QStringLiteral("Müller & Söhne.odb"), QStringLiteral("%41.odb")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = QStringLiteral("/tmp/out dir/") + name;
        const QUrl link = LibreOfficeLink(file);
        EXPECT_EQ(LibreOfficeLinkFile(link), file);
        // The message box reads the link's text back as a link target.
        const QString text = link.toString(QUrl::FullyEncoded);
        EXPECT_FALSE(text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('"')));
        EXPECT_EQ(LibreOfficeLinkFile(LinkTargetToUrl(text)), file);
    }
    // A plain file URL or a web URL is not a LibreOffice link, so no file comes out of it.
    EXPECT_TRUE(LibreOfficeLinkFile(QUrl::fromLocalFile(QStringLiteral("/tmp/a.odb"))).isEmpty());
    EXPECT_TRUE(LibreOfficeLinkFile(QUrl(QStringLiteral("https://example.org/a.odb"))).isEmpty());
}

TEST_F(LibreOfficeLauncherTest, TheSaveReportLinksEveryPackageToLibreOfficeWhateverItsFolderIsCalled)
{
    // The odd folder holds quotes and angle brackets. The expected HTML gives its package only the
    // open link, with a double-quoted href, followed by the folder as escaped text in place of a
    // "Show in folder" link.
    const QString plain = QStringLiteral("/srv/out/TAVRINREP_a.odb");
    const QString odd = QStringLiteral("/srv/it's \"<odd>\"/TAVRINREP_b.odb");
    const QString html = SavedPackagesHtml({{QStringLiteral("/in/a.odb"), plain, PackageOutcome::Repaired},
                                            {QStringLiteral("/in/b.odb"), odd, PackageOutcome::Repaired}});
    EXPECT_EQ(html, QStringLiteral("<br>TAVRINREP_a.odb (repaired): <a href='%1'>Open in LibreOffice</a> | "
                                   "<a href='/srv/out'>Show in folder</a>"
                                   "<br>TAVRINREP_b.odb (repaired): <a href=\"%2\">Open in LibreOffice</a> | "
                                   "/srv/it's &quot;&lt;odd&gt;&quot;")
                        .arg(LibreOfficeLink(plain).toString(QUrl::FullyEncoded),
                             LibreOfficeLink(odd).toString(QUrl::FullyEncoded)));
}

TEST_F(LibreOfficeLauncherTest, ALinkOpenedInTheDesktopStartsLibreOfficeOnTheFile)
{
    const QString libreoffice = AddCommand(QStringLiteral("bin/libreoffice"));
    // The apostrophe and '#' in the name must survive the trip from link to command line.
    const QString file = dir.filePath(QStringLiteral("out/TAVRINREP_it's #1.odb"));
    // The handler is made before the link is opened and lives through the call.
    LibreOfficeLinkHandler handler;
    // The desktop's own opener, as the message box and the list's menu use it.
    ASSERT_TRUE(OpenInDesktop(LibreOfficeLink(file)));
    EXPECT_EQ(ArgumentsOf(libreoffice), (QStringList{QStringLiteral("--base"), file}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LibreOfficeLauncherTest, WithoutLibreOfficeNothingIsStartedAndTheUserIsTold)
{
    // No command is added, so the PATH folder is empty. The angle brackets in the name check that
    // the message escapes the file for HTML.
    const QString file = dir.filePath(QStringLiteral("TAVRINREP_<Sales>.odb"));
    EXPECT_FALSE(OpenInLibreOffice(file));
    LibreOfficeLinkHandler handler;
    ASSERT_TRUE(OpenInDesktop(LibreOfficeLink(file)));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("LibreOffice was not found.")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("libreoffice-base")));
    EXPECT_TRUE(messages[0].contains(file.toHtmlEscaped()));
}

} // namespace
} // namespace tavrin::view
