// The work view driven the way a user drives it: files chosen through the same code
// the dialog feeds, a real repair and save on fixture packages, the preview, the
// control states of every situation, removing files between repair and save.
#include "ViewTestSupport.h"

#include "controls/KelvarListCtrl.h"
#include "controls/PictureBox.h"
#include "controls/PromptEdit.h"
#include "html/DesktopOpener.h"
#include "view/LibreOfficeLauncher.h"
#include "view/ViewTexts.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include "view/JobOutcomeDisplay.h"
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <functional>
#include <mutex>

namespace tavrin::view::testing {
namespace {

// A view that lets the test look at it while a batch is in the middle of its work.
class ObservedView : public CQuenmarView {
public:
    using CQuenmarView::CQuenmarView;

    // Called on the GUI thread, while the worker waits, after each appended log line.
    std::function<void(const QString&)> onLogLine;
    // Only non-empty paths are kept, so a later clearing call does not hide the last picture
    // shown.
    QString lastPicturePath;

    // The base call runs first, so the line is already in the log when the callback looks at the
    // view.
    void AddLogLine(const std::string& text, Colour colour) override
    {
        CQuenmarView::AddLogLine(text, colour);
        if (!onLogLine)
            return;
        const QString line = QString::fromStdString(text);
        // From the worker, BlockingQueuedConnection runs the callback on the view's thread while
        // the worker waits. That lets a callback capture controls in the middle of a batch.
        // Capturing line by reference holds because the call blocks until the callback returns. On
        // the GUI thread a blocking queued call would wait on itself, so the callback is called
        // directly.
        if (QThread::currentThread() == thread())
            onLogLine(line);
        else
            QMetaObject::invokeMethod(this, [this, &line] { onLogLine(line); }, Qt::BlockingQueuedConnection);
    }

    // The path is recorded before the base class handles it.
    void SetPicture(const std::string& path, PictureState state) override
    {
        if (!path.empty())
            lastPicturePath = QString::fromStdString(path);
        CQuenmarView::SetPicture(path, state);
    }
};

// Both means file and total rows are shown, TotalOnly means the total row without the file label,
// and None covers every other mix.
enum class Rows { None, Both, TotalOnly };

// A snapshot of what the user can press and see, compared whole against the expected row of each
// situation.
struct ControlState {
    bool selectButton;
    bool selectFlag;
    bool repairAndRemove;
    // -1 when the four save controls disagree.
    int saveGroup;
    bool stopShown;
    bool stopEnabled;
    Rows progress;
    bool exit;

    // The defaulted comparison lets EXPECT_EQ compare whole snapshots. The operator<< below prints
    // them when they differ.
    bool operator==(const ControlState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ControlState& s)
{
    return out << "{select " << s.selectButton << ", flag " << s.selectFlag << ", repair/remove "
               << s.repairAndRemove << ", save group " << s.saveGroup << ", stop " << s.stopShown << "/"
               << s.stopEnabled << ", progress " << static_cast<int>(s.progress) << ", exit " << s.exit << "}";
}

ControlState Capture(const CQuenmarView& view)
{
    // shown tests isHidden rather than isVisible, so a control counts as shown by its own flag,
    // whatever its parents' state.
    auto on = [&](const char* name) { return view.Control(name)->isEnabled(); };
    auto shown = [&](const char* name) { return !view.Control(name)->isHidden(); };
    const bool repair = on("RepairFiles");
    const bool save = on("Save");
    const bool saveGroupAgrees = on("BrowseFolder") == save && on("ExtractMedia") == save && on("DestinationEdit") == save;
    Rows progress = Rows::None;
    // TotalOnly needs the file label hidden and both total controls shown. The file bar itself is
    // not checked in that branch.
    if (shown("FileProgressLabel") && shown("FileProgress") && shown("TotalProgressLabel") && shown("TotalProgress"))
        progress = Rows::Both;
    else if (!shown("FileProgressLabel") && shown("TotalProgressLabel") && shown("TotalProgress"))
        progress = Rows::TotalOnly;
    // repairAndRemove is true only when Repair, Remove and RepairEnabled are all true. saveGroup
    // is 0 or 1 only when the four save controls and SaveEnabled agree, and -1 otherwise.
    // stopEnabled counts only while Stop is shown.
    return ControlState{on("SelectFiles"),
                        view.SelectEnabled(),
                        repair && on("RemoveFiles") == repair && view.RepairEnabled() == repair,
                        saveGroupAgrees && view.SaveEnabled() == save ? int(save) : -1,
                        shown("Stop"),
                        shown("Stop") && on("Stop"),
                        progress,
                        on("Exit")};
}

// The first match of text in the log is found. Its cursor sits at the end of the match, so
// charFormat gives the colour of the match's last character.
QColor ColourOf(const CQuenmarView& view, const QString& text)
{
    auto* log = qobject_cast<QTextEdit*>(view.Control("ActivityLog"));
    const QTextCursor found = log->document()->find(text);
    // An invalid colour is returned when the text is missing, and it never equals any expected
    // colour.
    if (found.isNull())
        return {};
    return found.charFormat().foreground().color();
}

controls::CPictureBox* PictureBoxOf(const CQuenmarView& view)
{
    return qobject_cast<controls::CPictureBox*>(view.Control("PictureBox"));
}

// The click lands on the centre of the row's rectangle in viewport coordinates, as a user's would,
// so the list's own click handling runs. The row must be on screen for its rectangle to be hit.
void ClickJob(const CQuenmarView& view, int index)
{
    auto* list = qobject_cast<controls::CKelvarListCtrl*>(view.Control("JobList"));
    const QRect rect = list->visualItemRect(list->topLevelItem(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

class ViewFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(destination.isValid());
        // The view is sized and shown so that rows have real rectangles for clicks and the cursor
        // shape can be read.
        view.resize(900, 650);
        view.show();
    }

    void Repair()
    {
        // The number of finishes is taken before the start and handed to WaitForBatch, so an
        // earlier batch's finish is not counted for this one.
        const int seen = int(finished.count());
        view.OnRepairFiles();
        ASSERT_TRUE(WaitForBatch(view, finished, seen));
    }

    void Save()
    {
        // The browse reads folderToChoose, so it must be set before OnBrowseFolder picks the
        // destination.
        desktop.folderToChoose = destination.path();
        view.OnBrowseFolder();
        const int seen = int(finished.count());
        view.OnSaveFiles();
        ASSERT_TRUE(WaitForBatch(view, finished, seen));
    }

    // Members are built in this order and destroyed in reverse. The workspace, desktop and host
    // outlive the view, and the spy goes before the view it watches.
    PrivateWorkspace workspace;
    DesktopStandIn desktop;
    RecordingHost host;
    QTemporaryDir files;
    QTemporaryDir destination;
    ObservedView view{&host};
    QSignalSpy finished{&view, &CQuenmarView::batchFinished};
};

TEST_F(ViewFlowTest, ControlsFollowTheTableThroughEverySituation)
{
    // At the start only selecting and exiting are possible. The save group is off, Stop is hidden
    // and no progress row shows.
    const ControlState start{true, true, false, 0, false, false, Rows::None, true};
    EXPECT_EQ(Capture(view), start);
    EXPECT_EQ(view.LogText(), QString::fromUtf8(kLogStartText));
    EXPECT_EQ(view.HintText(), QString::fromUtf8(kHintStartText));

    desktop.filesToOpen = CopyFixtures(files, {"intact.odb", "truncated-in-local-header.odb"});
    view.OnSelectFiles();
    EXPECT_EQ(Capture(view), (ControlState{true, true, true, 0, false, false, Rows::None, true}));
    EXPECT_EQ(view.LogText(), QString::fromUtf8(kLogFilesChosenText));

    std::optional<ControlState> repairRunning;
    Qt::CursorShape pointerWhileRepairing = Qt::ArrowCursor;
    // The snapshot is taken at the first " file is open" line, while the worker waits, so it shows
    // the controls of a running repair.
    view.onLogLine = [&](const QString& line) {
        if (!repairRunning && line.contains(QStringLiteral(" file is open"))) {
            repairRunning = Capture(view);
            pointerWhileRepairing = view.cursor().shape();
        }
    };
    Repair();
    ASSERT_TRUE(repairRunning.has_value());
    EXPECT_EQ(pointerWhileRepairing, Qt::BusyCursor);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    // During a repair nothing but Stop and Exit can be used, and both progress rows are shown.
    EXPECT_EQ(*repairRunning, (ControlState{false, false, false, 0, true, true, Rows::Both, true}));
    // After a repair the save group turns on and the pointer is back to an arrow.
    EXPECT_EQ(Capture(view), (ControlState{true, true, true, 1, false, false, Rows::None, true}));
    EXPECT_EQ(view.HintText(), QString::fromUtf8(kHintRepairedText));

    // While the save runs, Select files (button still enabled) must not wipe its Workspace.
    std::optional<ControlState> saveRunning;
    int jobsAfterRefusedSelect = -1;
    // During the save, the Select button is enabled but the select flag is off. Choosing a file
    // then must be refused with a message, keeping both jobs.
    view.onLogLine = [&](const QString& line) {
        if (saveRunning || !line.contains(QStringLiteral(" saving of file starts")))
            return;
        saveRunning = Capture(view);
        EXPECT_EQ(view.cursor().shape(), Qt::BusyCursor);
        desktop.filesToOpen = CopyFixtures(files, {"no-central-directory.odb"});
        view.OnSelectFiles();
        jobsAfterRefusedSelect = view.JobCount();
    };
    Save();
    ASSERT_TRUE(saveRunning.has_value());
    // A save shows only the total row.
    EXPECT_EQ(*saveRunning, (ControlState{true, false, false, 0, true, true, Rows::TotalOnly, true}));
    EXPECT_EQ(jobsAfterRefusedSelect, 2);
    EXPECT_TRUE(desktop.MessageTexts().contains(QString::fromUtf8(kStopFirstBeforeSelecting)));
    EXPECT_TRUE(QFileInfo::exists(destination.filePath(QStringLiteral("TAVRINREP_truncated-in-local-header.odb"))));
    EXPECT_EQ(Capture(view), (ControlState{true, true, true, 1, false, false, Rows::None, true}));

    // Removing every job returns the view to its start: texts, picture note, and destination. It
    // also deletes the workspace folder.
    auto* list = qobject_cast<controls::CKelvarListCtrl*>(view.Control("JobList"));
    list->selectAll();
    view.OnRemoveFiles();
    EXPECT_EQ(Capture(view), (ControlState{true, true, false, 0, false, false, Rows::None, true}));
    EXPECT_EQ(view.LogText(), QString::fromUtf8(kLogStartText));
    EXPECT_EQ(view.HintText(), QString::fromUtf8(kHintStartText));
    EXPECT_EQ(PictureBoxOf(view)->MessageStateValue(), int(PictureState::NoFiles));
    EXPECT_FALSE(QFileInfo::exists(workspace.Root()));
    auto* edit = qobject_cast<controls::CPromptEdit*>(view.Control("DestinationEdit"));
    EXPECT_TRUE(edit->GetEnteredText().isEmpty());
    EXPECT_FALSE(edit->IsPromptShowing());
}

TEST_F(ViewFlowTest, RepairPreviewAndSaveProduceTheLogPicturesAndPackages)
{
    const QStringList paths =
        CopyFixtures(files, {"intact.odb", "truncated-in-local-header.odb", "not-a-zip.odb"});
    desktop.filesToOpen = paths;
    view.OnSelectFiles();
    Repair();

    // State 1 marks each processed file, the one that could not be repaired included.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.JobState(i), 1) << i;
    // What became of each file, in its own column.
    EXPECT_EQ(view.JobStatusText(0), QStringLiteral("no damage found"));
    // The end of the file cuts off the thumbnail's local header: a member lost.
    EXPECT_EQ(view.JobStatusText(1), QStringLiteral("repaired with losses"));
    EXPECT_EQ(view.JobStatusText(2), QStringLiteral("not repaired"));
    // No package path exists before a save.
    EXPECT_TRUE(view.SavedPackagePath(0).isEmpty());
    // The destination starts as the folder of the first file.
    EXPECT_EQ(qobject_cast<controls::CPromptEdit*>(view.Control("DestinationEdit"))->GetEnteredText(), files.path());
    // Green (0,153,0) is kept for a package recovered whole. Notes, losses and failures stay
    // black.
    EXPECT_EQ(ColourOf(view, paths[0] + QStringLiteral(" preview of file is available....")), QColor(0, 0, 0));
    EXPECT_EQ(ColourOf(view, paths[0] + QStringLiteral("  Repaired....")), QColor(0, 153, 0));
    // The log says what the status column says: green only for a package recovered whole.
    EXPECT_EQ(ColourOf(view, paths[1] + QStringLiteral("  Repaired with losses....")), QColor(0, 0, 0));
    EXPECT_EQ(ColourOf(view, paths[2] + QStringLiteral(" extraction of file failed. Please contact at")),
              QColor(0, 0, 0));
    // The log ends with the completion line, a rule of 64 underscores and a blank line.
    EXPECT_TRUE(view.LogText().endsWith(QStringLiteral("Repairing process completed....\n") +
                                        QString(64, QLatin1Char('_')) + QStringLiteral("\n\n")));

    // The thumbnail first, else the first picture, else the no-image note.
    ClickJob(view, 0);
    EXPECT_EQ(PictureBoxOf(view)->MessageStateValue(), int(PictureState::NoText));
    EXPECT_TRUE(PictureBoxOf(view)->PictureReadable());
    // Extracted parts sit in a workspace folder named after the file and its row, here row 0.
    EXPECT_TRUE(view.lastPicturePath.endsWith(QStringLiteral("intact.odb.0/Thumbnails/thumbnail.png")))
        << view.lastPicturePath.toStdString();
    ClickJob(view, 1);
    EXPECT_TRUE(PictureBoxOf(view)->PictureReadable());
    // The damaged file has no thumbnail, so one of its form pictures is shown instead.
    EXPECT_TRUE(view.lastPicturePath.contains(QStringLiteral("truncated-in-local-header.odb.1/forms/Obj11/Pictures/")))
        << view.lastPicturePath.toStdString();
    ClickJob(view, 2);
    // The file that could not be read has no picture, so the no-image note is shown and the box
    // holds nothing.
    EXPECT_EQ(PictureBoxOf(view)->MessageStateValue(), int(PictureState::NoImage));
    EXPECT_FALSE(PictureBoxOf(view)->HoldsPicture());

    // Earlier messages are cleared so the last one recorded is the save report.
    desktop.messages.clear();
    Save();
    const QDir out(destination.path());
    EXPECT_TRUE(out.exists(QStringLiteral("TAVRINREP_intact.odb")));
    EXPECT_TRUE(out.exists(QStringLiteral("TAVRINREP_truncated-in-local-header.odb")));
    // The intact package's media folder receives two files.
    EXPECT_EQ(QDir(out.filePath(QStringLiteral("intact.odb_MediaContent"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(ColourOf(view, paths[0] + QStringLiteral(" saving of file done....")), QColor(0, 153, 0));
    EXPECT_EQ(ColourOf(view, paths[1] + QStringLiteral(" saving of file done with losses....")), QColor(0, 0, 0));

    ASSERT_FALSE(desktop.messages.empty());
    const ShownMessage& closing = desktop.messages.back();
    EXPECT_EQ(closing.owner, &view);
    EXPECT_EQ(closing.style, 0x40u);
    // The report's first line as ever, then each saved package with ways to open it.
    EXPECT_EQ(closing.html,
              QStringLiteral("File(s) saving process has been completed.Saved file(s) location is:<br><a href='%1'>%1</a>"
                             "<br>TAVRINREP_intact.odb (no damage found): <a href='%2'>Open in "
                             "LibreOffice</a> | <a href='%1'>Show in folder</a>"
                             "<br>TAVRINREP_truncated-in-local-header.odb (repaired with losses): <a "
                             "href='%3'>Open in LibreOffice</a> | <a "
                             "href='%1'>Show in folder</a>")
                  .arg(destination.path(),
                       LibreOfficeLink(destination.filePath(QStringLiteral("TAVRINREP_intact.odb"))).toString(QUrl::FullyEncoded),
                       LibreOfficeLink(destination.filePath(QStringLiteral("TAVRINREP_truncated-in-local-header.odb")))
                           .toString(QUrl::FullyEncoded)));

    EXPECT_EQ(view.JobStatusText(0), QStringLiteral("no damage found"));
    EXPECT_EQ(view.JobStatusText(2), QStringLiteral("not repaired"));
    EXPECT_EQ(view.SavedPackagePath(1), destination.filePath(QStringLiteral("TAVRINREP_truncated-in-local-header.odb")));
    EXPECT_TRUE(view.SavedPackagePath(2).isEmpty());
    QList<QUrl> opened;
    // The desktop opener is replaced to record URLs and restored after the calls.
    const DesktopOpenFunction previous = SetDesktopOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    view.OpenSavedPackage(0);
    view.ShowSavedPackageInFolder(0);
    // Job 2 has no saved package, so opening it sends nothing to the desktop.
    view.OpenSavedPackage(2);
    SetDesktopOpener(previous);
    // The package goes to LibreOffice's own command, never to the desktop's default for .odb.
    EXPECT_EQ(opened, (QList<QUrl>{LibreOfficeLink(destination.filePath(QStringLiteral("TAVRINREP_intact.odb"))),
                                   QUrl::fromLocalFile(destination.path())}));
}

TEST_F(ViewFlowTest, TheLastDestinationIsOfferedAgainAfterTheNextRepair)
{
    desktop.filesToOpen = CopyFixtures(files, {"intact.odb"});
    view.OnSelectFiles();
    Repair();
    Save();

    // A second view, made after a good save, must offer that save's folder as its destination once
    // its repair ends.
    ObservedView next{&host};
    QSignalSpy nextFinished{&next, &CQuenmarView::batchFinished};
    desktop.filesToOpen = CopyFixtures(files, {"no-central-directory.odb"});
    next.OnSelectFiles();
    next.OnRepairFiles();
    ASSERT_TRUE(WaitForBatch(next, nextFinished, 0));
    EXPECT_EQ(next.JobStatusText(0), QStringLiteral("repaired"));
    EXPECT_EQ(qobject_cast<controls::CPromptEdit*>(next.Control("DestinationEdit"))->GetEnteredText(), destination.path());

    // Saves after the good one that wrote nothing leave its folder remembered: a folder
    // that is not there (refused), and one where the package cannot be written.
    auto* edit = qobject_cast<controls::CPromptEdit*>(view.Control("DestinationEdit"));
    // A folder sits where TAVRINREP_intact.odb would be written, so the save into blocked.path()
    // cannot write the package.
    QTemporaryDir blocked;
    ASSERT_TRUE(QDir(blocked.path()).mkpath(QStringLiteral("TAVRINREP_intact.odb/inside")));
    for (const QString& failing : {QStringLiteral("/no/such/folder"), blocked.path()}) {
        edit->SetEnteredText(failing);
        const int seen = int(finished.count());
        view.OnSaveFiles();
        ASSERT_TRUE(WaitForBatch(view, finished, seen));
        // A fresh view for each failing save shows what is remembered after that save alone.
        ObservedView later{&host};
        QSignalSpy laterFinished{&later, &CQuenmarView::batchFinished};
        desktop.filesToOpen = CopyFixtures(files, {"intact.odb"});
        later.OnSelectFiles();
        later.OnRepairFiles();
        ASSERT_TRUE(WaitForBatch(later, laterFinished, 0));
        EXPECT_EQ(qobject_cast<controls::CPromptEdit*>(later.Control("DestinationEdit"))->GetEnteredText(),
                  destination.path())
            << failing.toStdString();
    }
}

TEST_F(ViewFlowTest, ReachingARowNeverScrollsTheListSidewaysAndTheColumnsFitIt)
{
    QTemporaryDir deep;
    // Two folder names of 120 letters each make rows far wider than the list.
    const QString longFolder = deep.filePath(QString(120, QLatin1Char('d')) + QStringLiteral("/") + QString(120, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(longFolder));
    QStringList paths;
    for (const char* name : {"intact.odb", "truncated-in-local-header.odb"}) {
        const QString path = longFolder + QStringLiteral("/") + QLatin1String(name);
        // The macro and the literal join at compile time into the fixtures folder path.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAVRIN_TEST_DATA_DIR "/fixtures/") + QLatin1String(name), path));
        paths << path;
    }
    view.AddSelectedFiles(paths);
    auto* list = qobject_cast<controls::CKelvarListCtrl*>(view.Control("JobList"));
    // Pending layout events are handled before the header is measured.
    QCoreApplication::processEvents();
    EXPECT_LE(list->header()->length(), list->viewport()->width());
    // Rows 0, 1 and 0 move the current row both ways. No move may scroll sideways or push the
    // status column off its first place.
    for (int row : {0, 1, 0}) {
        ClickJob(view, row);
        list->setCurrentItem(list->topLevelItem(row), 0);
        list->scrollToItem(list->topLevelItem(row));
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << row;
        // The status column stays first and whole on screen.
        EXPECT_EQ(list->header()->sectionViewportPosition(kStatusColumn), 0);
    }
    // After shrinking the window, the columns must still fit the narrower viewport.
    view.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_LE(list->header()->length(), list->viewport()->width());
}

TEST_F(ViewFlowTest, RemovingAFileKeepsEveryOtherFileWithItsOwnPackage)
{
    const QStringList paths = CopyFixtures(files, {"intact.odb", "truncated-in-local-header.odb"});
    desktop.filesToOpen = paths;
    view.OnSelectFiles();
    Repair();

    auto* list = qobject_cast<controls::CKelvarListCtrl*>(view.Control("JobList"));
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    view.OnRemoveFiles();
    ASSERT_EQ(view.JobCount(), 1);
    // With the current row removed, the picture box asks for a selection.
    EXPECT_EQ(PictureBoxOf(view)->MessageStateValue(), int(PictureState::SelectForPreview));

    // The remaining file now sits at position 0 and must still show its own pictures:
    // it has no thumbnail, the removed one had.
    ClickJob(view, 0);
    // The remaining file's parts are now under row 0. The removed file's row 0 folder must be
    // gone, so the two never mix.
    EXPECT_TRUE(view.lastPicturePath.contains(QStringLiteral("truncated-in-local-header.odb.0/forms/")))
        << view.lastPicturePath.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(PackageFolder(paths[0].toStdString(), 0))));

    Save();
    const QDir media(destination.filePath(QStringLiteral("truncated-in-local-header.odb_MediaContent")));
    // Only the remaining file's single picture is saved, without the removed file's thumbnail.
    EXPECT_EQ(media.entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(media.exists(QStringLiteral("thumbnail.png")));
    EXPECT_FALSE(QDir(destination.path()).exists(QStringLiteral("TAVRINREP_intact.odb")));
    // The saved file is told its own outcome, not that of the intact file removed before it.
    EXPECT_EQ(view.JobStatusText(0), QStringLiteral("repaired with losses"));
}

TEST_F(ViewFlowTest, StopConfirmedDuringTheFirstFileLeavesTheRestNotRepairedInRed)
{
    const QStringList paths =
        CopyFixtures(files, {"intact.odb", "no-central-directory.odb", "truncated-in-local-header.odb"});
    view.AddSelectedFiles(paths);
    std::optional<ControlState> afterStop;
    view.onLogLine = [&](const QString& line) {
        if (afterStop || !line.contains(QStringLiteral(" file is open")))
            return;
        // Stop is pressed from the callback while the worker waits, and the snapshot is taken
        // right after the confirmation.
        view.OnStop();
        afterStop = Capture(view);
    };
    Repair();

    EXPECT_TRUE(desktop.MessageTexts().contains(QStringLiteral("Are you sure to stop the running process?")));
    ASSERT_TRUE(afterStop.has_value());
    EXPECT_TRUE(afterStop->stopShown);
    EXPECT_FALSE(afterStop->stopEnabled);
    // The files after the first are left at state 0 and logged in red (255,0,0) as not repaired.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(view.JobState(i), 0) << i;
        EXPECT_EQ(ColourOf(view, paths[i] + QStringLiteral(" not Repaired....")), QColor(255, 0, 0)) << i;
    }
    // After the stop, the view returns to the state after a finished repair, with the save group
    // on.
    EXPECT_EQ(Capture(view), (ControlState{true, true, true, 1, false, false, Rows::None, true}));
}

TEST_F(ViewFlowTest, StopAnsweredNoChangesNothing)
{
    const QStringList paths = CopyFixtures(files, {"intact.odb", "no-central-directory.odb"});
    view.AddSelectedFiles(paths);
    // With this answer to the stop question, the batch carries on: both files reach state 1 and
    // none is logged as not repaired.
    desktop.answerYesNo = 7;
    bool asked = false;
    view.onLogLine = [&](const QString& line) {
        if (!asked && line.contains(QStringLiteral(" file is open"))) {
            asked = true;
            view.OnStop();
        }
    };
    Repair();
    ASSERT_TRUE(asked);
    EXPECT_EQ(view.JobState(0), 1);
    EXPECT_EQ(view.JobState(1), 1);
    EXPECT_FALSE(view.LogText().contains(QStringLiteral("not Repaired")));
}

TEST_F(ViewFlowTest, ExitButtonClosesThroughTheFrame)
{
    qobject_cast<QAbstractButton*>(view.Control("Exit"))->click();
    // Exit does not close the view itself. It asks the host, which records one request.
    EXPECT_EQ(host.closeRequests.size(), 1u);
}

// The listed path is added first, then the chosen path with one other file. A refusal leaves two
// jobs and one message.
struct DuplicateCase {
    const char* listed;
    const char* chosen;
    bool refused;
};

class DuplicateTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateTest, SamePathInAnyLetterCaseOfAToZIsRefused)
{
    PrivateWorkspace workspace;
    DesktopStandIn desktop;
    RecordingHost host;
    CQuenmarView view(&host);
    const QString listed = QString::fromUtf8(GetParam().listed);
    const QString chosen = QString::fromUtf8(GetParam().chosen);
    view.AddSelectedFiles({listed});
    view.AddSelectedFiles({chosen, QStringLiteral("/data/Other.odb")});

    EXPECT_EQ(view.JobCount(), GetParam().refused ? 2 : 3);
    const QStringList expectedMessages =
        GetParam().refused ? QStringList{chosen + QStringLiteral("already exist in the list.")} : QStringList{};
    EXPECT_EQ(desktop.MessageTexts(), expectedMessages);
}

// Only A to Z are folded: "Ä" and "ä" count as different, as do a trailing space and another
// folder.
INSTANTIATE_TEST_SUITE_P(Paths, DuplicateTest,
                         ::testing::Values(DuplicateCase{"/data/Sales.odb", "/data/Sales.odb", true},
                                           DuplicateCase{"/Data/A.odb", "/data/a.ODB", true},
                                           DuplicateCase{"/data/Ärger.odb", "/data/ärger.odb", false},
                                           DuplicateCase{"/data/Sales.odb", "/data/Sales.odb ", false},
                                           DuplicateCase{"/data/Sales.odb", "/data2/Sales.odb", false}));

TEST(ViewDrop, TakesPathsContainingOdbInDropOrderAndNothingWhileABatchRuns)
{
    PrivateWorkspace workspace;
    RecordingHost host;
    CQuenmarView view(&host);
    // Only paths with ".odb" in lower case are taken, anywhere in the path, after trimming spaces.
    // "/x/A.ODB" and "c.txt" are left out, while the repeated "/x/b.odb" is kept.
    view.AddDroppedFiles({QStringLiteral("/x/A.ODB"), QStringLiteral(" /x/b.odb "), QStringLiteral("/x.odb/notes.txt"),
                          QStringLiteral("/x/c.txt"), QStringLiteral("/x/b.odb")});
    ASSERT_EQ(view.JobCount(), 3);
    EXPECT_EQ(view.JobPath(0), "/x/b.odb");
    EXPECT_EQ(view.JobPath(1), "/x.odb/notes.txt");
    EXPECT_EQ(view.JobPath(2), "/x/b.odb");
    EXPECT_FALSE(view.RepairEnabled());

    // With a batch counted as running, a drop adds nothing.
    host.running = 1;
    view.AddDroppedFiles({QStringLiteral("/x/d.odb")});
    EXPECT_EQ(view.JobCount(), 3);
}

TEST(ViewDrop, ADropOfFilesFromTheDesktopIsTakenAsACopyAndRefusedWhileABatchRuns)
{
    PrivateWorkspace workspace;
    RecordingHost host;
    CQuenmarView view(&host);
    view.resize(650, 450);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/a.odb")), QUrl::fromLocalFile(QStringLiteral("/x/b.txt"))});
    const QPoint at(100, 150);

    // Copy and move are offered, and the view must accept the drag with copy as its action.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Never a move: the file manager must keep the dropped files.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    // Of the two dropped URLs, only the .odb file becomes a job.
    ASSERT_EQ(view.JobCount(), 1);
    EXPECT_EQ(view.JobPath(0), "/x/a.odb");

    host.running = 1;
    QDragEnterEvent refused(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Events start accepted, so it is ignored first. Any acceptance then can only come from the
    // view, which must not give it while a batch runs.
    refused.ignore();
    QCoreApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(ViewStatus, HoveringAControlShowsItsTextInTheStatusBar)
{
    PrivateWorkspace workspace;
    RecordingHost host;
    CQuenmarView view(&host);
    view.show();
    for (const char* name : {"RepairFiles", "LocationLabel", "Exit"}) {
        QWidget* control = view.Control(name);
        // An Enter event is sent straight to the control, and its "text" property must then be in
        // the host's status bar.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(control, &enter);
        EXPECT_EQ(host.status, control->property("text").toString()) << name;
        EXPECT_FALSE(host.status.isEmpty()) << name;
    }
}

// Clearing what an earlier run left is the program's start-up work: a view made later
// (a second window, a test) must not wipe a workspace that may be in use.
TEST(ViewStatus, MakingAViewLeavesTheWorkspaceAlone)
{
    PrivateWorkspace workspace;
    // A leftover package folder made before the view must still be there after the view is built.
    ASSERT_TRUE(QDir().mkpath(workspace.Root() + QStringLiteral("/pkg.odb.1")));
    RecordingHost host;
    CQuenmarView view(&host);
    EXPECT_TRUE(QFileInfo(workspace.Root() + QStringLiteral("/pkg.odb.1")).isDir());
}

TEST(ViewWorker, ClosingWhileABatchRunsWaitsForTheWorker)
{
    PrivateWorkspace workspace;
    DesktopStandIn desktop;
    QTemporaryDir files;
    RecordingHost host;
    // Three packages give a batch that is still running right after the start, as the check below
    // requires.
    QStringList paths = CopyFixtures(files, {"intact.odb", "no-central-directory.odb", "hole-of-zeros.odb"});
    {
        CQuenmarView view(&host);
        view.AddSelectedFiles(paths);
        view.OnRepairFiles();
        EXPECT_TRUE(view.BatchRunning());
        // Destroying the view must end the batch first and leave nothing touching it.
    }
    // Once the view is destroyed, the host must count no running batch.
    EXPECT_EQ(host.running.load(), 0);
}

} // namespace
} // namespace tavrin::view::testing
