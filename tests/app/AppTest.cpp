// The application shell: one instance per user, the stored look, the frame's command
// rules and shortcuts, closing, help, the logo and the About box.
#include "app/AboutDlg.h"
#include "app/ApplicationLook.h"
#include "app/CommandIds.h"
#include "app/FileHandOver.h"
#include "app/LaunchArguments.h"
#include "app/HelpDocument.h"
#include "app/LockKeyState.h"
#include "app/MainFrame.h"
#include "app/QuenmarApp.h"
#include "app/QuenmarDoc.h"
#include "app/SingleInstanceGuard.h"
#include "app/StatusPane.h"
#include "app/ToolbarCustomizeDlg.h"
#include "controls/EstProgressCtrl.h"
#include "controls/KelvarTransparentStatic.h"
#include "controls/LinkLabel.h"
#include "controls/PromptEdit.h"
#include "engine/batch/Workspace.h"
#include "html/DesktopOpener.h"
#include "html/HelpDocumentLocation.h"
#include "view/QuenmarView.h"
#include "view/ViewSeams.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFontMetrics>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

namespace tavrin::app {
namespace {

// A private settings store, Workspace and set of desktop dialogs for each test.
class ShellTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder: user settings and the batch workspace are pointed
    // into it, so nothing is read from or left in the real profile. Message boxes, the open-files
    // dialog and the desktop opener are swapped for recorders. The message fake returns
    // answerYesNo when the style's low four bits equal 4 and 1 otherwise, so 0x24 returns
    // answerYesNo while 0x40 returns 1.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        SetWorkspaceRootOverride(dir.filePath(QStringLiteral("BsTmp")).toStdString());
        view::SetMessageBoxFunction([this](QWidget*, const QString& html, const QString&, unsigned style) {
            messages << html;
            styles.push_back(style);
            return (style & 0xF) == 0x4 ? answerYesNo : 1;
        });
        view::SetOpenFilesFunction([this](QWidget*) {
            ++openDialogs;
            return QStringList{};
        });
        SetDesktopOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    // The recorders capture this, and the fixture is destroyed after TearDown, so each seam is
    // reset to empty here; otherwise a later call would reach a destroyed test object.
    void TearDown() override
    {
        view::SetMessageBoxFunction({});
        view::SetOpenFilesFunction({});
        SetDesktopOpener({});
        SetWorkspaceRootOverride({});
    }

    // Owns the folder that settings, workspace and lock files are placed in; it is removed with
    // the fixture.
    QTemporaryDir dir;
    // Text of each message box in order, compared whole by the tests.
    QStringList messages;
    // Style passed with each message, kept in step with messages so styles.back() belongs to the
    // last one.
    std::vector<unsigned> styles;
    QList<QUrl> opened;
    // Counts calls to the open-files dialog; each call returns an empty list, so no file is added
    // by it.
    int openDialogs = 0;
    // Answer given to questions. In the closing test 6 lets the window close and 7 keeps it open.
    int answerYesNo = 6;
};

// Frames built without the splash screen, so tests can check them at once.
CMainFrame::Options NoSplash()
{
    CMainFrame::Options options;
    options.showSplash = false;
    return options;
}

TEST(SingleInstance, ASecondLockIsRefusedUntilTheFirstGoes)
{
    // Both guards in the inner block share one lock path: the first takes it, the second sees it
    // held. Once the block ends and both are destroyed, a third guard finds it free again.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.lock"));
    {
        SingleInstanceGuard first(path);
        EXPECT_FALSE(first.AnotherInstanceRunning());
        SingleInstanceGuard second(path);
        EXPECT_TRUE(second.AnotherInstanceRunning());
    }
    SingleInstanceGuard third(path);
    EXPECT_FALSE(third.AnotherInstanceRunning());
}

TEST(SingleInstance, TheLockOfAnInstanceThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.lock"));
    // Runs a process that exits at once, so its id names a process that is no longer running.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // Writes a lock in the form the guard reads (process id, program name, host name on separate
    // lines) but with the dead process id. The guard must treat it as stale and take the lock
    // instead of refusing the start.
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("%1\ntavrin-lumiq\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();

    SingleInstanceGuard guard(path);
    EXPECT_FALSE(guard.AnotherInstanceRunning());
}

TEST_F(ShellTest, SecondStartShowsNoWindowAndCommandLineFilesGoToTheJobList)
{
    // Both apps use the same lock path in the test folder, so the second start collides with the
    // first.
    const QString lockPath = dir.filePath(QStringLiteral("app.lock"));
    CQuenmarApp::Options options;
    options.lockPath = lockPath;
    options.showSplash = false;
    options.showInstanceNotice = false;
    CQuenmarApp first(options);
    ASSERT_TRUE(first.InitInstance({QStringLiteral("/data/Sales.odb"), QStringLiteral("/data/Stock.odb")}));
    // Lets queued start-up work run before the job list and the dialog count are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.MainFrame()->WorkView()->JobCount(), 2);
    // Files came on the command line, so the Select files dialog is not opened.
    EXPECT_EQ(openDialogs, 0);

    // The lock is still held by first: the second start returns false and never builds a main
    // frame.
    CQuenmarApp second(options);
    EXPECT_FALSE(second.InitInstance({}));
    EXPECT_EQ(second.MainFrame(), nullptr);
}

// With no files on the command line the start-up opens the Select files dialog once; the fake
// dialog returns nothing, so the list stays empty.
TEST_F(ShellTest, StartWithoutFilesOpensSelectFilesAtOnce)
{
    CQuenmarApp::Options options;
    options.lockPath = dir.filePath(QStringLiteral("app.lock"));
    options.showSplash = false;
    CQuenmarApp app(options);
    ASSERT_TRUE(app.InitInstance({}));
    QCoreApplication::processEvents();
    EXPECT_EQ(openDialogs, 1);
}

// A second start runs in another process; here its sending side runs on a thread of
// its own while this thread serves the first instance's window.
bool SendFromSecondStart(CQuenmarApp::Options options, const QStringList& files)
{
    // The second start blocks while it hands its files over, and the first instance's listener
    // only answers when this thread handles events. So the second start runs on its own thread
    // while this one polls every 5 ms and processes events until it ends. Waiting without
    // processing events would leave the handover unanswered. Options and files are copied into the
    // lambda because the thread may outlive the caller's references.
    auto started = std::async(std::launch::async, [options, files] {
        CQuenmarApp second(options);
        return second.InitInstance(files);
    });
    while (started.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return started.get();
}

TEST_F(ShellTest, SecondStartWithFilesHandsThemToTheRunningWindow)
{
    CQuenmarApp::Options options;
    options.lockPath = dir.filePath(QStringLiteral("app.lock"));
    options.showSplash = false;
    options.showInstanceNotice = false;
    CQuenmarApp first(options);
    ASSERT_TRUE(first.InitInstance({QStringLiteral("/data/Sales.odb")}));
    // The view pointer is kept so jobs added later by the handover can be counted on the same
    // list.
    view::CQuenmarView* view = first.MainFrame()->WorkView();

    // Two files are handed over: Stock is new and is appended, Sales is already listed and is
    // refused with a message. The second start returns false because it opens no window of its
    // own.
    EXPECT_FALSE(SendFromSecondStart(options, {QStringLiteral("/data/Stock.odb"), QStringLiteral("/data/Sales.odb")}));
    QCoreApplication::processEvents();
    ASSERT_EQ(view->JobCount(), 2);
    EXPECT_EQ(view->JobPath(1), "/data/Stock.odb");
    // The same file again is refused the way the file dialog refuses it.
    EXPECT_EQ(messages, QStringList{QStringLiteral("/data/Sales.odbalready exist in the list.")});
    // After the handover the job list is not empty, so Repair is enabled again.
    EXPECT_TRUE(first.MainFrame()->CommandEnabled(ID_FILE_REPAIR_FILES));

    // While a batch runs, handed files wait for its end instead of being lost.
    first.MainFrame()->RunningFlag() = 1;
    EXPECT_FALSE(SendFromSecondStart(options, {QStringLiteral("/data/Late.odb")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->JobCount(), 2);
    first.MainFrame()->RunningFlag() = 0;
    emit view->batchFinished();
    EXPECT_EQ(view->JobCount(), 3);
}

TEST_F(ShellTest, HandedFilesJoinAListOfRepairedFilesAndAStartWithoutFilesRaisesTheWindow)
{
    CQuenmarApp::Options options;
    options.lockPath = dir.filePath(QStringLiteral("app.lock"));
    options.showSplash = false;
    options.showInstanceNotice = false;
    CQuenmarApp first(options);
    ASSERT_TRUE(first.InitInstance({QStringLiteral("/data/Sales.odb"), QStringLiteral("/data/Stock.odb")}));
    view::CQuenmarView* view = first.MainFrame()->WorkView();
    // As after a repair that brought back the first file, not saved yet.
    view->SetJobState(0, 1);
    view->SetRepairStarted(true);
    view->EnableSaveControls(true);
    QDir().mkpath(QString::fromStdString(PackageFolder("/data/Sales.odb", 0)));

    // Adding New.odb must append it with state 0 and leave job 0's state, its package folder, Save
    // and Repair as they were, with no message shown.
    EXPECT_FALSE(SendFromSecondStart(options, {QStringLiteral("/data/New.odb")}));
    QCoreApplication::processEvents();
    ASSERT_EQ(view->JobCount(), 3);
    EXPECT_EQ(view->JobPath(0), "/data/Sales.odb");
    EXPECT_EQ(view->JobState(0), 1);
    EXPECT_EQ(view->JobPath(2), "/data/New.odb");
    EXPECT_EQ(view->JobState(2), 0);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(PackageFolder("/data/Sales.odb", 0))).isDir());
    EXPECT_TRUE(view->SaveEnabled());
    EXPECT_TRUE(view->RepairEnabled());
    EXPECT_TRUE(messages.isEmpty());

    // A start without files: the window comes to the front, the list stays as it is.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::activeWindow(), first.MainFrame());
    EXPECT_FALSE(SendFromSecondStart(options, {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), first.MainFrame());
    EXPECT_EQ(view->JobCount(), 3);
}

TEST(FileHandOverChannel, NothingListensAfterTheFirstInstanceWentAndStrayClientsAreIgnored)
{
    QTemporaryDir dir;
    // The socket path comes from the lock path, in the same folder, ending in app.socket. With no
    // listener, Send gives up within the 200 ms given and returns false.
    const QString socket = FileHandOver::SocketPathForLock(dir.filePath(QStringLiteral("app.lock")));
    EXPECT_TRUE(socket.endsWith(QStringLiteral("app.socket")));
    EXPECT_FALSE(FileHandOver::Send(socket, {QStringLiteral("/a.odb")}, 200));

    // A socket file left by an instance that died does not keep the next one from listening.
    QStringList received;
    {
        // This listener is destroyed at the end of the block, like an instance that died. The next
        // Listen on the same path must still succeed.
        FileHandOver dead;
        ASSERT_TRUE(dead.Listen(socket));
    }
    FileHandOver server;
    ASSERT_TRUE(server.Listen(socket));
    QObject::connect(&server, &FileHandOver::filesReceived, [&](const QStringList& files) { received << files; });

    // Runs a client on another thread while this thread processes events, so the server can accept
    // it; same polling as SendFromSecondStart.
    auto send = [&](auto&& client) {
        auto done = std::async(std::launch::async, client);
        while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return done.get();
    };
    // The stray client returns true if it cannot connect or if any reply comes within 300 ms.
    // EXPECT_FALSE therefore needs the server to accept the connection, send nothing back to the
    // non-handover text and emit no filesReceived.
    EXPECT_FALSE(send([&] {
        QLocalSocket stray;
        stray.connectToServer(socket);
        if (!stray.waitForConnected(1000))
            return true;
        stray.write("GET / HTTP/1.0\r\n\r\n");
        stray.waitForBytesWritten(1000);
        return stray.waitForReadyRead(300) && stray.bytesAvailable() > 0;
    }));
    EXPECT_TRUE(received.isEmpty());
    // A path with a space and a non-ASCII letter must arrive unchanged, so encoding on both sides
    // has to agree.
    EXPECT_TRUE(send([&] { return FileHandOver::Send(socket, {QStringLiteral("/x y/ä.odb")}); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringList{QStringLiteral("/x y/ä.odb")});
}

TEST(FileHandOverChannel, AFolderOthersCanUseGetsNoLockNoListenerAndNoFileNames)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // In Qt's permission flags, 0x7777 sets every read, write and execute bit for owner, user,
    // group and others, so other users could create files in this folder.
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
    const QString lockPath = shared + QStringLiteral("/app.lock");
    const QString socketPath = FileHandOver::SocketPathForLock(lockPath);

    // Another user made the folder and waits there: no lock of ours, nothing to refuse
    // a start with, and none of our file names goes to that socket.
    SingleInstanceGuard guard(lockPath);
    // The guard refuses the folder: it is not usable, claims no running instance, gives a reason
    // in Refusal() and creates no lock file. Listen on the matching socket path is refused as
    // well.
    EXPECT_FALSE(guard.Usable());
    EXPECT_FALSE(guard.AnotherInstanceRunning());
    EXPECT_FALSE(guard.Refusal().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    FileHandOver ours;
    EXPECT_FALSE(ours.Listen(socketPath));

    // A listener placed there by someone else. Send must return false without any connection
    // reaching it, so our file names never leave this process.
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(socketPath));
    int connections = 0;
    QObject::connect(&listener, &QLocalServer::newConnection, [&] { ++connections; });
    auto sent = std::async(std::launch::async, [&] { return FileHandOver::Send(socketPath, {QStringLiteral("/a.odb")}, 500); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_FALSE(sent.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);

    // The same start in the user's own folder takes the lock and listens.
    const QString own = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkdir(own));
    // A folder only the owner may read, write and enter. Here the guard is usable and the same
    // FileHandOver object, refused before, now listens.
    ASSERT_TRUE(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    SingleInstanceGuard ownGuard(own + QStringLiteral("/app.lock"));
    EXPECT_TRUE(ownGuard.Usable());
    EXPECT_TRUE(ours.Listen(FileHandOver::SocketPathForLock(own + QStringLiteral("/app.lock"))));
}

TEST(SingleInstance, TheDefaultLockIsNeverInASharedFolder)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkdir(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::Permissions(0x7777)));
    // The XDG and HOME variables are saved first and set back before any check, so a failing
    // expectation does not leave the process environment changed. qgetenv returns a null array for
    // an unset variable; those variables are unset again rather than set to empty.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    // The runtime folder is shared with others, the cache variable is unset and HOME points to a
    // folder that does not exist. With no safe place left, DefaultLockPath must return an empty
    // path.
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", dir.filePath(QStringLiteral("no-such-home")).toLocal8Bit());
    const QString without = SingleInstanceGuard::DefaultLockPath();
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("home"))));
    // With an existing HOME the lock goes under HOME/.cache/tavrin-lumiq/ instead of the shared
    // runtime folder.
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
    const QString inHome = SingleInstanceGuard::DefaultLockPath();
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("XDG_CACHE_HOME", oldCache);
    qputenv("HOME", oldHome);
    if (oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    if (oldCache.isNull())
        qunsetenv("XDG_CACHE_HOME");

    EXPECT_TRUE(without.isEmpty()) << without.toStdString();
    EXPECT_TRUE(inHome.startsWith(dir.filePath(QStringLiteral("home/.cache/tavrin-lumiq/")))) << inHome.toStdString();
    // Without a safe place the program still starts, on its own, without the handover.
    SingleInstanceGuard guard(without);
    EXPECT_FALSE(guard.Usable());
    EXPECT_FALSE(guard.AnotherInstanceRunning());
}

TEST(CommandLine, HelpVersionUnknownOptionsAndFilesAfterTheDoubleHyphen)
{
    // Each case lists the arguments after the program name and the expected help, version and
    // error flags and file list. Files given with -h or with an unknown option are still
    // collected. After "--", "--help" is a relative file name made absolute against the current
    // folder, while "/-v" is already absolute and stays as given.
    const struct {
        QStringList arguments;
        bool help, version;
        bool error;
        QStringList files;
    } cases[] = {
        {{QStringLiteral("--help")}, true, false, false, {}},
        {{QStringLiteral("-h"), QStringLiteral("/a.odb")}, true, false, false, {QStringLiteral("/a.odb")}},
        {{QStringLiteral("--version")}, false, true, false, {}},
        {{QStringLiteral("-v")}, false, true, false, {}},
        {{QStringLiteral("--frobnicate"), QStringLiteral("/a.odb")}, false, false, true, {QStringLiteral("/a.odb")}},
        {{QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("/-v")}, false, false, false,
         {QDir::current().absoluteFilePath(QStringLiteral("--help")), QStringLiteral("/-v")}},
    };
    for (const auto& c : cases) {
        // The program name is put in front because the parser takes the first argument as it, as
        // argv[0] would be.
        const LaunchArguments parsed = ParseLaunchArguments(QStringList{QStringLiteral("tavrin-lumiq")} + c.arguments);
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(parsed.help, c.help) << label;
        EXPECT_EQ(parsed.version, c.version) << label;
        EXPECT_EQ(!parsed.error.isEmpty(), c.error) << label;
        EXPECT_EQ(parsed.files, c.files) << label;
    }
    EXPECT_TRUE(LaunchHelpText().contains(QStringLiteral("--version")));
}

TEST(CommandLine, HelpAndVersionPrintWithoutADisplayAndAddNoJob)
{
    // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed so the real binary runs with no
    // display. --help and --version must still exit with 0 and print exactly the help or version
    // text, which means they are handled before any window or job is made.
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVRIN_BINARY_DIR "/app/tavrin-lumiq"), {option});
        ASSERT_TRUE(program.waitForFinished(10000)) << option.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << option.toStdString();
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_TRUE(out == LaunchHelpText() || out == LaunchVersionText()) << out.toStdString();
    }
}

TEST(CommandLine, ManualPageListsEveryOptionOfTheHelp)
{
    QFile page(QStringLiteral(TAVRIN_SOURCE_DIR "/app/tavrin-lumiq.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The manual page writes hyphens as "\-", so they are turned into plain "-" before searching.
    const QString text = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Matches indented help lines that start with an optional short option such as "-h", an
    // optional comma and a long option such as "--help". Group 1 holds the short form and group 2
    // the long form; either may be empty.
    const QRegularExpression option(QStringLiteral("^\\s+(-\\w)?,?\\s*(--[a-z-]*)"),
                                    QRegularExpression::MultilineOption);
    int seen = 0;
    for (auto it = option.globalMatch(LaunchHelpText()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (int group : {1, 2}) {
            if (match.captured(group).isEmpty())
                continue;
            ++seen;
            // The option must stand alone in the manual: the character before and after may not be
            // a hyphen or a word character. For example "-h" does not count when found only inside
            // "--help", because it is preceded by "-".
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|[^-\\w])") + match.captured(group) +
                                                         QStringLiteral("([^-\\w]|$)"))))
                << match.captured(group).toStdString();
        }
    }
    // At least five options must be found, so a pattern that matched nothing cannot pass the test
    // by checking nothing.
    EXPECT_GE(seen, 5);
}

TEST(CommandLine, FilesBecomeAbsolutePaths)
{
    // The first argument is dropped as the program name. "/data/../data/A.odb" is cleaned to
    // "/data/A.odb", and "b.odb" is resolved against the current folder.
    const QStringList files = CQuenmarApp::FilesFromArguments(
        {QStringLiteral("tavrin-lumiq"), QStringLiteral("/data/../data/A.odb"), QStringLiteral("b.odb")});
    EXPECT_EQ(files, (QStringList{QStringLiteral("/data/A.odb"), QDir::current().absoluteFilePath(QStringLiteral("b.odb"))}));
}

TEST_F(ShellTest, LookIsTheDefaultOnAFreshProfileAndTheChosenOneAfterARestart)
{
    // On a fresh profile (the fixture's empty settings folder) the loader gives the default, and a
    // new frame starts in look 215.
    EXPECT_EQ(LoadApplicationLook(), kDefaultLook);
    {
        CMainFrame frame(NoSplash());
        EXPECT_EQ(frame.CurrentLook(), 215);
        frame.ExecuteCommand(ID_VIEW_APPLOOK_OFF_2007_BLACK);
        EXPECT_TRUE(frame.CommandAction(ID_VIEW_APPLOOK_OFF_2007_BLACK)->isChecked());
        EXPECT_FALSE(frame.CommandAction(ID_VIEW_APPLOOK_OFF_2007_BLUE)->isChecked());
    }
    // The first frame is destroyed before this one is built, so 216 here can only come from the
    // stored setting.
    CMainFrame restarted(NoSplash());
    EXPECT_EQ(restarted.CurrentLook(), 216);

    // Each stored value is one the loader rejects (out of range or not a number), and each must
    // fall back to the default.
    for (const QVariant& stored : {QVariant(999), QVariant(209), QVariant(QStringLiteral("blue"))}) {
        OpenSettings()->setValue(QStringLiteral("ApplicationLook"), stored);
        EXPECT_EQ(LoadApplicationLook(), kDefaultLook) << stored.toString().toStdString();
    }
}

TEST_F(ShellTest, MenuCommandsFollowTheViewFlagsAndTheShortcutsGoWhereTheDocumentSends)
{
    CMainFrame frame(NoSplash());
    // With an empty job list only Select files is enabled; Remove, Repair, Browse and Save wait
    // for jobs or a repair.
    auto enabled = [&](int id) { return frame.CommandAction(id)->isEnabled(); };
    EXPECT_TRUE(enabled(ID_FILE_SELECT_FILES));
    for (int id : {ID_FILE_REMOVE_FILES, ID_FILE_REPAIR_FILES, ID_FILE_BROWSE_FOLDER, ID_FILE_SAVE_FILES})
        EXPECT_FALSE(enabled(id)) << id;

    // Ctrl+O and Ctrl+S belong to shortcuts held by the document object. The menu actions carry no
    // key of their own, so each key has only one owner.
    auto* document = frame.findChild<CQuenmarDoc*>();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Shortcut(ID_FILE_OPEN)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(document->Shortcut(ID_FILE_SAVE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // The menu only shows the keys; no menu command owns them.
    EXPECT_TRUE(frame.CommandAction(ID_FILE_REMOVE_FILES)->shortcut().isEmpty());
    EXPECT_TRUE(frame.CommandAction(ID_FILE_REPAIR_FILES)->shortcut().isEmpty());

    // Ctrl+S before any repair: Save is disabled, so nothing happens.
    const QString logBefore = frame.WorkView()->LogText();
    // Triggering Ctrl+S while Save is disabled must do nothing: no batch starts, the log is
    // unchanged and no message appears.
    document->Shortcut(ID_FILE_SAVE)->trigger();
    EXPECT_FALSE(frame.WorkView()->BatchRunning());
    EXPECT_EQ(frame.WorkView()->LogText(), logBefore);
    EXPECT_TRUE(messages.isEmpty());

    // Ctrl+O opens the Select files dialog, not Remove files.
    document->Shortcut(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(openDialogs, 1);
    EXPECT_TRUE(messages.isEmpty());

    // Adding one job enables Remove and Repair, but Save stays off because nothing has been
    // repaired yet.
    frame.WorkView()->AddSelectedFiles({QStringLiteral("/data/Sales.odb")});
    EXPECT_TRUE(enabled(ID_FILE_REMOVE_FILES));
    EXPECT_TRUE(enabled(ID_FILE_REPAIR_FILES));
    EXPECT_FALSE(enabled(ID_FILE_SAVE_FILES));

    // While a batch runs, the menu's Select files is refused.
    frame.WorkView()->SetSelectEnabled(false);
    frame.ExecuteCommand(ID_FILE_SELECT_FILES);
    EXPECT_EQ(openDialogs, 1);
}

TEST_F(ShellTest, ClosingIsRefusedWhileRunningAskedOtherwiseAndWipesTheWorkspace)
{
    CMainFrame frame(NoSplash());
    frame.show();
    const QString root = QString::fromStdString(GetWorkspaceRoot());
    // A package folder is created in the workspace so the test can tell whether closing removes
    // the workspace.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Sales.odb.0")));

    // While running, close is refused with a notice in style 0x40. Its low four bits are 0, so the
    // fake returns 1 and answerYesNo is never read.
    frame.RunningFlag() = 1;
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please stop the running process before closing the application.")});
    EXPECT_EQ(styles.back(), 0x40u);

    frame.RunningFlag() = 0;
    messages.clear();
    // With style 0x24 the fake returns answerYesNo. Answering 7 keeps the window and the
    // workspace, and answering 6 closes it and deletes the workspace root.
    answerYesNo = 7;
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Do you really want to exit the application?")});
    EXPECT_EQ(styles.back(), 0x24u);
    EXPECT_TRUE(QFileInfo::exists(root));

    answerYesNo = 6;
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(QFileInfo::exists(root));
}

// Hovered log text holds names from damaged packages: markup in them stays text, so a
// name like <img src=...> loads no picture.
TEST_F(ShellTest, StatusBarShowsHoveredTextOnOnePlainElidedLine)
{
    CMainFrame frame(NoSplash());
    frame.resize(900, 600);
    frame.show();
    QCoreApplication::processEvents();
    // The first status pane shows the hovered text. The bar height and view geometry are taken
    // before the long text to check afterwards that nothing moved.
    auto* pane = frame.findChild<StatusPane*>(QStringLiteral("StatusPane0"));
    ASSERT_NE(pane, nullptr);
    const int barHeight = frame.statusBar()->height();
    const QRect viewBefore = frame.WorkView()->geometry();

    // Markup from a damaged package's names stays text.
    const QString hostile = QStringLiteral("p.odb member <img src=\"/etc/passwd\"><b>x</b> is cut short");
    frame.ShowStatusText(hostile);
    // The stored text and the shown text both equal the raw string, markup included.
    EXPECT_EQ(frame.StatusText(), hostile);
    EXPECT_EQ(pane->ShownText(), hostile);

    // The activity log's hover text: 259 characters over several lines.
    QString log;
    // Lines are appended until the text reaches 259 characters and then cut to exactly 259. Each
    // line is about 48 characters, so this gives roughly six lines ending mid-line.
    for (int i = 0; log.size() < 259; ++i)
        log += QStringLiteral("/home/user/databases/file%1.odb file is open....\n").arg(i);
    log = log.left(259);
    frame.ShowStatusText(log);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.StatusText(), log);
    // The pane shows one line without line breaks, ending in the ellipsis character and no wider
    // than the pane. The status bar keeps its height and the work view keeps its place.
    EXPECT_FALSE(pane->ShownText().contains(QLatin1Char('\n')));
    EXPECT_TRUE(pane->ShownText().endsWith(QChar(0x2026))) << pane->ShownText().toStdString();
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->ShownText()), pane->width());
    EXPECT_EQ(frame.statusBar()->height(), barHeight);
    EXPECT_EQ(frame.WorkView()->geometry(), viewBefore);
    // CR, LF and tab runs each become one space and trailing space is dropped: "a\r\n\r\nb\tc\n"
    // gives "a b c".
    EXPECT_EQ(StatusPane::OneLine(QStringLiteral("a\r\n\r\nb\tc\n")), QStringLiteral("a b c"));
}

TEST_F(ShellTest, MissingHelpDocumentIsReported)
{
    // Only meaningful where no help document can be found, so the test is skipped where one is
    // installed.
    if (!FindHelpDocument().isEmpty())
        GTEST_SKIP() << "a help document is installed on this machine";
    CMainFrame frame(NoSplash());
    frame.ExecuteCommand(ID_HELP_SOFTWARE_HELP);
    // The message text, including its trailing space, is compared exactly, and the desktop opener
    // is never called.
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Tavrin Lumiq help file not found, please re-install the software. ")});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ShellTest, WindowStopsAtItsMinimumAndTheLogoKeepsToTheTopRight)
{
    CMainFrame frame(NoSplash());
    // The minimum is 650 by 450, and asking for 400 by 300 leaves the frame at that minimum.
    EXPECT_EQ(frame.minimumSize(), QSize(650, 450));
    frame.resize(1000, 700);
    frame.show();
    // The logo is 245 by 50 at y 28, with x equal to the frame width minus 250: 1000 − 250 = 750,
    // and at the minimum 650 − 250 = 400.
    EXPECT_EQ(frame.Logo()->geometry(), QRect(750, 28, 245, 50));
    frame.resize(400, 300);
    EXPECT_EQ(frame.size(), QSize(650, 450));
    EXPECT_EQ(frame.Logo()->geometry(), QRect(400, 28, 245, 50));

    // An Enter event sent straight to the logo is treated as a hover: the status text becomes the
    // product name and the cursor a pointing hand. The logo command opens the maker's site through
    // the desktop opener.
    QEvent enter(QEvent::Enter);
    frame.ShowStatusText(QString());
    QCoreApplication::sendEvent(frame.Logo(), &enter);
    EXPECT_EQ(frame.StatusText(), QStringLiteral("Tavrin Lumiq"));
    EXPECT_EQ(frame.Logo()->cursor().shape(), Qt::PointingHandCursor);
    frame.ExecuteCommand(ID_LOGO);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromUtf8(kMakerWebSite))});
}

// WCAG contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each sRGB channel is linearised, below 0.03928 by dividing by 12.92 and
    // above it with the 2.4 power curve, then weighted 0.2126, 0.7152 and 0.0722. Adding 0.05 to
    // both sides and dividing the larger by the smaller gives a ratio from 1 to 21; white against
    // black is 1.05 / 0.05 = 21.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

TEST_F(ShellTest, ProgressBarsAndTheirEstimateAreReadableInEveryLook)
{
    // Every look from kFirstLook to kLastLook is applied and a new frame is built for each, so the
    // palette comes from that look. The default is put back after the loop.
    for (int look = kFirstLook; look <= kLastLook; ++look) {
        ApplyApplicationLook(look);
        CMainFrame frame(NoSplash());
        for (const char* name : {"FileProgress", "TotalProgress"}) {
            auto* bar = qobject_cast<controls::CEstProgressCtrl*>(frame.WorkView()->Control(name));
            ASSERT_NE(bar, nullptr);
            // The colours the control paints with: field, bar, and the estimate text,
            // white over the bar and the field combined with the bar's complement elsewhere.
            const QColor field = bar->palette().color(QPalette::Button);
            const QColor fill = bar->palette().color(QPalette::Highlight);
            // XOR of the field with the complement of the fill, keeping only the red, green and
            // blue bits; fromRgb sets the alpha to opaque. For example, a white field with a pure
            // blue fill gives blue text.
            const QColor textOverField = QColor::fromRgb((field.rgb() ^ ~fill.rgb()) & 0xFFFFFFu);
            // 3.0 and 4.5 are the WCAG minimum ratios for graphical parts and for normal text. The
            // bar must stand out from the field, and the estimate text must be readable over both.
            EXPECT_GE(Contrast(field, fill), 3.0) << look << " " << name;
            EXPECT_GE(Contrast(Qt::white, fill), 4.5) << look << " " << name;
            EXPECT_GE(Contrast(field, textOverField), 4.5) << look << " " << name;
        }
    }
    ApplyApplicationLook(kDefaultLook);
}

TEST_F(ShellTest, TheSaveGroupLooksDisabledUntilARepair)
{
    CMainFrame frame(NoSplash());
    // The colour each control draws its text with: the check box's label, the edit's text.
    const struct {
        const char* name;
        QPalette::ColorRole role;
    } texts[] = {{"ExtractMedia", QPalette::WindowText}, {"DestinationEdit", QPalette::Text}};
    // A folder typed before (the prompt is grey in any state).
    qobject_cast<controls::CPromptEdit*>(frame.WorkView()->Control("DestinationEdit"))->SetEnteredText(QStringLiteral("/tmp"));
    // Before any repair each control is disabled. Its disabled text colour must differ from the
    // active one by a ratio of at least 2, and its disabled base colour must differ from the
    // active base, so the group visibly looks off.
    for (const auto& text : texts) {
        QWidget* control = frame.WorkView()->Control(text.name);
        ASSERT_FALSE(control->isEnabled()) << text.name;
        const QPalette& colours = control->palette();
        EXPECT_GE(Contrast(colours.color(QPalette::Disabled, text.role), colours.color(QPalette::Active, text.role)), 2.0)
            << text.name;
        EXPECT_NE(colours.color(QPalette::Disabled, QPalette::Base), colours.color(QPalette::Active, QPalette::Base))
            << text.name;
    }
}

TEST_F(ShellTest, EveryControlHasANameForScreenReaders)
{
    CMainFrame frame(NoSplash());
    frame.show();
    QStringList unnamed;
    for (QWidget* widget : frame.findChildren<QWidget*>()) {
        // A control here is anything that takes focus, a progress bar, or the picture box. Hidden
        // widgets and widgets placed directly in a scroll area are left out, and every remaining
        // one must have a non-blank accessible name.
        const bool control = widget->focusPolicy() != Qt::NoFocus || qobject_cast<controls::CEstProgressCtrl*>(widget) ||
                             widget->objectName() == QStringLiteral("PictureBox");
        if (!control || widget->isHidden() || qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();

    // The toolbar's buttons are named as their tips, without the menu's accelerator text.
    QToolBar* toolBar = frame.findChild<QToolBar*>(QStringLiteral("Standard"));
    ASSERT_NE(toolBar, nullptr);
    QStringList names;
    // Toolbar buttons are read in order through their accessible interfaces, and their names must
    // be the plain tips with no accelerator text.
    for (QAction* action : toolBar->actions()) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(toolBar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        names << button->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Select File(s)"), QStringLiteral("Remove File(s)"),
                                  QStringLiteral("Repair File(s)"), QStringLiteral("Browse folder"),
                                  QStringLiteral("Save file(s)"), QStringLiteral("Software Help"),
                                  QStringLiteral("About")}));
}

TEST_F(ShellTest, TheToolbarMovesToAnySideAndIsCustomisedAndBothAreKept)
{
    const QList<int> standard{ID_FILE_SELECT_FILES, ID_FILE_REMOVE_FILES, ID_FILE_REPAIR_FILES, ID_FILE_BROWSE_FOLDER,
                              ID_FILE_SAVE_FILES,   ID_HELP_SOFTWARE_HELP, ID_APP_ABOUT_TAVRIN};
    {
        CMainFrame frame(NoSplash());
        QToolBar* toolBar = frame.findChild<QToolBar*>(QStringLiteral("Standard"));
        ASSERT_NE(toolBar, nullptr);
        // The toolbar can be moved to any side and starts with the seven standard commands in this
        // order.
        EXPECT_TRUE(toolBar->isMovable());
        EXPECT_EQ(toolBar->allowedAreas(), Qt::AllToolBarAreas);
        EXPECT_EQ(frame.ToolbarButtons(), standard);

        // Its menu offers the customisation; the dialog drops Remove and puts About first.
        std::unique_ptr<QMenu> menu(frame.createPopupMenu());
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Customize..."));
        frame.SetCustomizeHook([](ToolbarCustomizeDlg& dialog) {
            QListWidget* list = dialog.List();
            // Row 1 (Remove) is unchecked and row 6 (About) is moved up six times to row 0. A
            // seventh move finds it already first and changes nothing.
            list->item(1)->setCheckState(Qt::Unchecked);
            list->setCurrentRow(6);
            for (int i = 0; i < 6; ++i)
                dialog.MoveSelected(-1);
            dialog.MoveSelected(-1); // already first: nothing moves
            dialog.setResult(QDialog::Accepted);
        });
        menu->actions().last()->trigger();
        EXPECT_EQ(frame.ToolbarButtons(), (QList<int>{ID_APP_ABOUT_TAVRIN, ID_FILE_SELECT_FILES, ID_FILE_REPAIR_FILES,
                                                      ID_FILE_BROWSE_FOLDER, ID_FILE_SAVE_FILES, ID_HELP_SOFTWARE_HELP}));
        // Cancelled: nothing changes.
        frame.SetCustomizeHook([](ToolbarCustomizeDlg& dialog) {
            dialog.Reset();
            dialog.setResult(QDialog::Rejected);
        });
        frame.ExecuteCommand(ID_TOOLBAR_CUSTOMIZE);
        EXPECT_EQ(frame.ToolbarButtons().size(), 6);

        // The toolbar is moved to the left edge and the frame closed with a yes answer, so the
        // side and the customised buttons are saved along with the closing.
        frame.addToolBar(Qt::LeftToolBarArea, toolBar);
        answerYesNo = 6;
        frame.show();
        ASSERT_TRUE(frame.close());
    }
    // A new frame must bring back the left edge and the customised buttons, with About first and
    // Remove absent. Reset followed by Accepted restores the seven standard buttons.
    CMainFrame again(NoSplash());
    QToolBar* toolBar = again.findChild<QToolBar*>(QStringLiteral("Standard"));
    EXPECT_EQ(again.toolBarArea(toolBar), Qt::LeftToolBarArea);
    EXPECT_EQ(again.ToolbarButtons().first(), ID_APP_ABOUT_TAVRIN);
    EXPECT_FALSE(again.ToolbarButtons().contains(ID_FILE_REMOVE_FILES));
    again.SetCustomizeHook([](ToolbarCustomizeDlg& dialog) {
        dialog.Reset();
        dialog.setResult(QDialog::Accepted);
    });
    again.ExecuteCommand(ID_TOOLBAR_CUSTOMIZE);
    EXPECT_EQ(again.ToolbarButtons(), standard);
}

TEST_F(ShellTest, LockIndicatorsShowTheKeysThatAreOn)
{
    CMainFrame frame(NoSplash());
    auto pane = [&](const char* name) { return frame.findChild<QLabel*>(QString::fromUtf8(name)); };
    // With the state given here, CAP and SCRL show their names and NUM is blank. An empty state
    // greys all three but still shows their names.
    frame.ShowLockKeys(LockKeyState{true, true, false, true});
    EXPECT_EQ(pane("CAPIndicator")->text(), QStringLiteral("CAP"));
    EXPECT_EQ(pane("NUMIndicator")->text(), QString());
    EXPECT_EQ(pane("SCRLIndicator")->text(), QStringLiteral("SCRL"));
    EXPECT_TRUE(pane("CAPIndicator")->isEnabled());
    // A platform that cannot tell: all three greyed, none claiming a state.
    frame.ShowLockKeys(LockKeyState{});
    EXPECT_EQ(pane("NUMIndicator")->text(), QStringLiteral("NUM"));
    EXPECT_FALSE(pane("NUMIndicator")->isEnabled());
}

TEST_F(ShellTest, MenuEntriesHaveMnemonicsOfTheirOwnAndShowTheKeysWhereTheyAct)
{
    CMainFrame frame(NoSplash());
    // The File menu is the first menu bar entry. For each entry the letter after its first '&',
    // lower-cased, must not already be used by another entry.
    QMenu* file = frame.menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    QSet<QChar> mnemonics;
    for (QAction* action : file->actions()) {
        const QString text = action->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        const QChar key = text[amp + 1].toLower();
        EXPECT_FALSE(mnemonics.contains(key)) << text.toStdString();
        mnemonics.insert(key);
    }
    // Text after a tab is shown as the key hint. Only Save shows Ctrl+S; Repair and Remove have no
    // hint because no key triggers them.
    EXPECT_TRUE(frame.CommandAction(ID_FILE_SAVE_FILES)->text().endsWith(QStringLiteral("\tCtrl+S")));
    EXPECT_FALSE(frame.CommandAction(ID_FILE_REPAIR_FILES)->text().contains(QLatin1Char('\t')));
    EXPECT_FALSE(frame.CommandAction(ID_FILE_REMOVE_FILES)->text().contains(QLatin1Char('\t')));
}

TEST(DesktopEntry, OffersTheProgramForWhatTheMimeDatabaseCallsIntactAndDamagedOdbFiles)
{
    // The entry's MimeType= line is split on ';', and SkipEmptyParts drops the empty piece after a
    // trailing semicolon.
    QFile entry(QStringLiteral(TAVRIN_SOURCE_DIR "/app/tavrin-lumiq.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList offered;
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("MimeType="))
            offered = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    ASSERT_FALSE(offered.isEmpty());
    const QMimeDatabase database;
    // Each offered type must exist in the MIME database, and the type it detects for each intact
    // or damaged fixture must be one the entry offers, so the program is offered for damaged files
    // too.
    for (const QString& type : offered)
        EXPECT_TRUE(database.mimeTypeForName(type).isValid()) << type.toStdString() << " is unknown to the MIME database";
    for (const char* fixture : {"intact.odb", "no-central-directory.odb", "not-a-zip.odb", "garbage-before-first-header.odb"}) {
        const QMimeType type = database.mimeTypeForFile(QStringLiteral(TAVRIN_TEST_DATA_DIR "/fixtures/") + QLatin1String(fixture));
        EXPECT_TRUE(offered.contains(type.name())) << fixture << " is " << type.name().toStdString();
    }
}

TEST(Help, NamesTheWorkFolderTheProgramReallyUses)
{
    QFile help(QStringLiteral(TAVRIN_TEST_DATA_DIR "/../../app/help/Tavrin for Lumiq.html"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    // main() makes the run folder "tavrin-lumiq-XXXXXX" with the workspace "BsTmp" in it.
    EXPECT_TRUE(text.contains(QStringLiteral("tavrin-lumiq-XXXXXX/BsTmp")));
    // A "BsTmp-" form must not appear anywhere in the help.
    EXPECT_FALSE(text.contains(QStringLiteral("BsTmp-")));
}

TEST(Help, IsLookedForBesideTheProgramThenInTheDataFolderOfItsInstallation)
{
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList candidates = HelpDocumentCandidates();
    // Exactly two places are tried, in this order: beside the program, then share/tavrin-lumiq
    // next to its bin folder. cleanPath removes the ".." so the expected path matches the
    // candidate.
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], program + QStringLiteral("/Tavrin for Lumiq.html"));
    // bin/ and share/ side by side under whatever prefix the program was installed to.
    EXPECT_EQ(candidates[1], QDir::cleanPath(program + QStringLiteral("/../share/tavrin-lumiq/Tavrin for Lumiq.html")));
}

TEST_F(ShellTest, TheMessageBoxHelpButtonOpensTheProgramsHelpDocument)
{
    // After a frame is built, the path used by the message box help button must be the one
    // FindHelpDocument gives.
    CMainFrame frame(NoSplash());
    EXPECT_EQ(HelpDocumentPath(), FindHelpDocument());
}

TEST(AboutBox, ShowsTheProductItsVersionAndTheThreeLinks)
{
    // The title and labels must name the product with its version, and the company line must be
    // present.
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Tavrin Lumiq v1.0"));
    QStringList texts;
    for (const auto* label : dialog.findChildren<controls::CKelvarTransparentStatic*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Tavrin Lumiq v1.0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Tavrin Lumiq Software")));
    // The product name's label holds its line whole, the "q" with its descent.
    for (const auto* label : dialog.findChildren<controls::CKelvarTransparentStatic*>()) {
        if (label->text() == QStringLiteral("Tavrin Lumiq v1.0")) {
            // The label must be at least as tall as the line height of its font, so the descender
            // of the "q" is not clipped.
            EXPECT_GE(label->height(), QFontMetrics(label->font()).height());
        }
    }
    QStringList targets;
    // The three links are found in order (web site, support mail, sales mail), and each is always
    // underlined.
    for (const auto* link : dialog.findChildren<controls::CLinkLabel*>()) {
        targets << link->LinkTarget();
        EXPECT_EQ(link->GetUnderlineMode(), controls::CLinkLabel::UnderlineAlways);
    }
    EXPECT_EQ(targets, (QStringList{QString::fromUtf8(kMakerWebSite), QString::fromUtf8(kSupportMail),
                                    QString::fromUtf8(kSalesMail)}));
    // A 234 by 201 dialog-unit rectangle must come out as 351 by 327 pixels.
    EXPECT_EQ(CAboutDlg::DialogUnitsToPixels(0, 0, 234, 201).size(), QSize(351, 327));
}

} // namespace
} // namespace tavrin::app
