/*
 * A Qt widget that runs the repair-and-save front end: a list of package files, buttons, a preview
 * picture, an activity log, a hint box, a destination folder and two progress bars, placed by
 * ComputeViewLayout and painted over header and footer bitmaps. Repair and save batches run on one
 * std::thread. The engine calls back into the view through methods that wrap their work in
 * OnGuiThread, which holds the worker until the GUI thread has done it. report_, indexed like the
 * list rows, feeds the status column, the saved-path role and the save report's links.
 */
#include "view/QuenmarView.h"

#include "controls/EstProgressCtrl.h"
#include "controls/KelvarListCtrl.h"
#include "controls/PictureBox.h"
#include "controls/PromptEdit.h"
#include "engine/report/PackageOutcome.h"
#include "engine/scan/PackagesInFile.h"
#include "engine/package/PictureWalk.h"
#include "engine/batch/RepairBatch.h"
#include "engine/batch/SaveBatch.h"
#include "engine/batch/Workspace.h"
#include "html/DesktopOpener.h"
#include "view/JobListGridDelegate.h"
#include "view/JobOutcomeDisplay.h"
#include "view/LibreOfficeLauncher.h"
#include "view/LibreOfficeLinkHandler.h"
#include "view/ViewHost.h"
#include "view/ViewSeams.h"
#include "view/ViewTexts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTreeWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tavrin::view {
namespace {

// The constructor's palette and paintEvent both use this colour, so the painted background and the
// palette's window colour match.
const QColor kBackground(252, 230, 154);
const QColor kPromptGrey(158, 158, 158);
const QColor kDisabledText(128, 128, 128);
const QColor kDisabledBase(236, 236, 236);
// The progress bars' own colours, the same in every look: a dark bar on a light field,
// so that the estimate text (white over the bar, bar colour's complement combined with
// the field elsewhere) stays readable on both; the looks' light highlight colours gave
// almost no contrast.
const QColor kProgressField(244, 244, 244);
const QColor kProgressBar(31, 95, 191);
// Item data role on column 0 that holds the job's repair state as an int; AppendJob starts each
// row at 0.
constexpr int kRepairStateRole = Qt::UserRole;
// The rebuilt package once saved.
constexpr int kSavedPathRole = Qt::UserRole + 2;
// OnBatchFinished stores the last folder a save wrote into under this key, and
// FillDefaultDestination reads it back.
constexpr const char* kLastDestinationKey = "LastDestination";

QSettings ViewSettings()
{
    // Each call builds a new QSettings on the same organisation and application names, so a value
    // written through one is read back by later ones.
    return QSettings(QStringLiteral("Tavrin"), QStringLiteral("TavrinLumiqv1.0"));
}
// Longest stretch of a text edit's plain text that is passed on as hover text.
constexpr int kStatusTextLimit = 259;

QColor FromColour(Colour colour)
{
    // Red sits in the lowest byte, then green, then blue. For example, 0x00FF8000 gives red 0,
    // green 128 and blue 255.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The regular font of the view: 18 logical units of cell height in Times New Roman.
QFont RegularFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    return font;
}

// The bold font of the view: 16 logical units of cell height in bold Arial, which
// leaves 13 pixels for the letters themselves.
QFont BoldFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

QPixmap LoadBitmap(int number)
{
    return QPixmap(QStringLiteral(":/bitmap/%1.png").arg(number));
}

// Image 2 of the three 20 x 20 list images in bitmap 351.
QIcon JobItemImage()
{
    // Cut from the strip once, on first use, and then kept. A strip that fails to load gives an
    // empty icon instead of a crop of a null pixmap.
    static const QIcon image = [] {
        const QPixmap strip(QStringLiteral(":/bitmap/351.png"));
        return strip.isNull() ? QIcon() : QIcon(strip.copy(40, 0, 20, 20));
    }();
    return image;
}

QIcon LoadButtonImage(int number)
{
    return QIcon(QStringLiteral(":/png/%1.png").arg(number));
}

bool SameIgnoringAsciiCase(const QString& a, const QString& b)
{
    // Lengths must match first, and only A to Z are folded, so Ä and ä still count as different.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

// A window's text as the status bar shows it when the mouse is over the window.
QString HoverTextOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // CPromptEdit is tested before QLineEdit, so a prompt edit reports GetEnteredText even if it
    // is also a QLineEdit.
    if (auto* prompt = qobject_cast<controls::CPromptEdit*>(widget))
        return prompt->GetEnteredText();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* rich = qobject_cast<QTextEdit*>(widget))
        return rich->toPlainText().left(kStatusTextLimit);
    return {};
}

// Deletes a package folder with everything in it.
void RemovePackageFolder(const std::string& folder)
{
    // A path that is missing or is not a real directory is left alone.
    if (!IsRealDirectory(folder))
        return;
    DeleteFolderTree(folder);
    // rmdir removes the folder itself only if it is still there and empty.
    QDir().rmdir(QString::fromStdString(folder));
}

} // namespace

// Runs the call on the view's thread and returns its result. On that thread the call runs
// directly. From the worker it is posted with BlockingQueuedConnection, so the worker waits until
// the GUI has run it; that is why callers' lambdas may capture locals by reference. A worker
// calling in while the GUI thread waits for that worker would block both, which FinishWorker
// avoids by serving events. A non-void result must be default-constructible, because it exists
// before the call fills it.
template <typename Call>
auto CQuenmarView::OnGuiThread(Call&& call)
{
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == thread())
        return call();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, [&call] { call(); }, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(this, [&call, &result] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

CQuenmarView::CQuenmarView(ViewHost* host, QWidget* parent)
    : QWidget(parent)
    , host_(host)
{
    setObjectName(QStringLiteral("QuenmarView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    {
        // The view paints its own light background whatever the frame's look is, so
        // its texts stay dark on it.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, kBackground);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        // Disabled controls must look disabled on that background too (the save group
        // before a repair): grey text and a grey field.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, kDisabledText);
        palette.setColor(QPalette::Disabled, QPalette::Base, kDisabledBase);
        setPalette(palette);
    }
    // A bitmap that fails to load stays null, and paintEvent then skips it.
    header_ = LoadBitmap(316);
    headerFiller_ = LoadBitmap(315);
    footer_ = LoadBitmap(312);
    footerLeft_ = LoadBitmap(311);
    // Must come before the event-filter loop below: only the children that exist at that point get
    // the filter, so any control added later shows no hover text.
    CreateControls();
    // The save report's and the list's "Open in LibreOffice" go to LibreOffice itself.
    new LibreOfficeLinkHandler(this);
    // Hover texts come from the view's own controls; a filter on the whole application
    // would see every event of every window.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CQuenmarView::~CQuenmarView()
{
    // The worker thread is ended and joined before the view's members are destroyed, since the
    // worker calls into them.
    FinishWorker();
}

void CQuenmarView::CreateControls()
{
    const QFont regular = RegularFont();
    const QFont bold = BoldFont();

    jobList_ = new controls::CKelvarListCtrl(this);
    jobList_->setObjectName(QStringLiteral("JobList"));
    jobList_->setColumnCount(2);
    jobList_->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Status")});
    // The outcome comes first on screen; the path takes the rest of the list's width,
    // so the columns always fit and nothing can scroll sideways (clicking a row of a
    // wider column scrolled the outcome out of sight). A long path is cut in its
    // middle, keeping the file name; the cell's tip shows it whole.
    jobList_->header()->moveSection(kStatusColumn, 0);
    jobList_->header()->setStretchLastSection(false);
    jobList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    jobList_->header()->setSectionResizeMode(kStatusColumn, QHeaderView::Interactive);
    // Only the status column has a fixed starting width; column 0 stretches over the rest of the
    // list.
    jobList_->setColumnWidth(kStatusColumn, 170);
    jobList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    jobList_->setTextElideMode(Qt::ElideMiddle);
    jobList_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicks produce a position, not a menu; ShowJobContextMenu builds the menu for the row
    // under it.
    connect(jobList_, &QWidget::customContextMenuRequested, this, &CQuenmarView::ShowJobContextMenu);
    jobList_->setRootIsDecorated(false);
    jobList_->setItemsExpandable(false);
    jobList_->setUniformRowHeights(true);
    jobList_->setAllColumnsShowFocus(true);
    jobList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    jobList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    jobList_->setIconSize(QSize(20, 20));
    // The delegate is parented to the list, so it is deleted with the list.
    jobList_->setItemDelegate(new JobListGridDelegate(jobList_));
    // The list asks for a preview by row index, and ShowPreview looks for that row's extracted
    // package.
    connect(jobList_, &controls::CKelvarListCtrl::previewRequested, this, [this](int index) { ShowPreview(index); });
    // Status texts from the list go to the host's status bar and are dropped when there is no
    // host.
    connect(jobList_, &controls::CKelvarListCtrl::statusTextRequested, this, [this](const QString& text) {
        if (host_)
            host_->ShowStatusText(text);
    });

    struct ButtonSetup {
        QPushButton** button;
        const char* name;
        const char* text;
        const char* tip;
        int image;
    };
    const ButtonSetup buttons[] = {
        {&selectFiles_, "SelectFiles", "Select files", "Select file(s)", 331},
        {&removeFiles_, "RemoveFiles", "Remove files", "Remove file(s)", 333},
        {&repairFiles_, "RepairFiles", "Repair files", "Repair file(s)", 332},
        {&save_, "Save", "Save...", "Save file(s)", 337},
        {&stop_, "Stop", "Stop", "Stop", 334},
        {&exit_, "Exit", "Exit", "Exit", 335},
    };
    // Each entry fills one member pointer; the connect calls below need that, so they must follow
    // this loop.
    for (const ButtonSetup& setup : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(setup.text), this);
        button->setObjectName(QString::fromUtf8(setup.name));
        button->setToolTip(QString::fromUtf8(setup.tip));
        button->setIcon(LoadButtonImage(setup.image));
        // Image 337, the save button's, is shown 20 pixels wide and all the others 23.
        button->setIconSize(setup.image == 337 ? QSize(20, 20) : QSize(23, 20));
        *setup.button = button;
    }
    connect(selectFiles_, &QPushButton::clicked, this, &CQuenmarView::OnSelectFiles);
    connect(removeFiles_, &QPushButton::clicked, this, &CQuenmarView::OnRemoveFiles);
    connect(repairFiles_, &QPushButton::clicked, this, &CQuenmarView::OnRepairFiles);
    connect(save_, &QPushButton::clicked, this, &CQuenmarView::OnSaveFiles);
    connect(stop_, &QPushButton::clicked, this, &CQuenmarView::OnStop);
    connect(exit_, &QPushButton::clicked, this, &CQuenmarView::OnExit);

    locationLabel_ = new QLabel(QString::fromUtf8(kLocationLabelText), this);
    locationLabel_->setObjectName(QStringLiteral("LocationLabel"));
    locationLabel_->setFont(bold);

    pictureBox_ = new controls::CPictureBox(this);
    pictureBox_->setObjectName(QStringLiteral("PictureBox"));

    activityLog_ = new QTextEdit(this);
    activityLog_->setObjectName(QStringLiteral("ActivityLog"));
    activityLog_->setReadOnly(true);
    activityLog_->setLineWrapMode(QTextEdit::NoWrap);
    activityLog_->setUndoRedoEnabled(false);
    {
        // The log's default font is the widget's font made bold; AddLogLine sets only the colour
        // of each piece.
        QFont logFont = activityLog_->font();
        logFont.setWeight(QFont::Bold);
        activityLog_->document()->setDefaultFont(logFont);
    }
    // The log is read-only but its text can be selected and copied, by mouse and keyboard.
    activityLog_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SetLogText(QString::fromUtf8(kLogStartText));

    hintBox_ = new QTextEdit(this);
    hintBox_->setObjectName(QStringLiteral("HintBox"));
    hintBox_->setReadOnly(true);
    hintBox_->setFrameStyle(QFrame::NoFrame);
    hintBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hintBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hintBox_->setTextInteractionFlags(Qt::NoTextInteraction);
    // With a transparent base and a viewport that does not fill itself, the view's painted
    // background shows through the hint box.
    hintBox_->viewport()->setAutoFillBackground(false);
    {
        QPalette palette = hintBox_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::black);
        hintBox_->setPalette(palette);
        QFont hintFont(QStringLiteral("Arial"));
        hintFont.setPointSizeF(9);
        hintBox_->document()->setDefaultFont(hintFont);
        hintBox_->document()->setDocumentMargin(1);
    }
    // The start hint with its bold ranges, applied directly because this already runs on the GUI
    // thread.
    ApplyHint(QString::fromUtf8(kHintStartText), kHintStartEmphasis);

    destination_ = new controls::CPromptEdit(this);
    destination_->setObjectName(QStringLiteral("DestinationEdit"));
    destination_->setFont(regular);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName(QStringLiteral("BrowseFolder"));
    browse_->setToolTip(QStringLiteral("Browse folder"));
    browse_->setIcon(LoadButtonImage(336));
    browse_->setIconSize(QSize(23, 20));
    connect(browse_, &QPushButton::clicked, this, &CQuenmarView::OnBrowseFolder);

    previewLabel_ = new QLabel(QStringLiteral("File preview:"), this);
    previewLabel_->setObjectName(QStringLiteral("PreviewLabel"));
    previewLabel_->setFont(bold);

    extractMedia_ = new QCheckBox(QStringLiteral("Extract Media.."), this);
    extractMedia_->setObjectName(QStringLiteral("ExtractMedia"));
    extractMedia_->setFont(regular);

    // The save group and the repair and remove buttons start disabled. AddSelectedFiles enables
    // the repair buttons, and the save group waits for a repair.
    EnableSaveControls(false);
    EnableRepairButtons(false);
    stop_->hide();

    // context_ is what the engine's batch functions receive. running points at the shared flag and
    // report at report_, so the engine fills the same report that the list and the save report
    // read.
    context_.view = this;
    context_.window = this;
    context_.running = &Running();
    context_.report = &report_;

    extractMedia_->setChecked(true);
    selectFiles_->setEnabled(true);
    // selectEnabled_ mirrors the select command for listeners of commandStateChanged.
    selectEnabled_ = true;

    fileProgressLabel_ = new QLabel(QStringLiteral("File progress:"), this);
    fileProgressLabel_->setObjectName(QStringLiteral("FileProgressLabel"));
    fileProgressLabel_->setFont(regular);
    totalProgressLabel_ = new QLabel(QStringLiteral("Total files progress:"), this);
    totalProgressLabel_->setObjectName(QStringLiteral("TotalProgressLabel"));
    totalProgressLabel_->setFont(regular);
    fileProgress_ = new controls::CEstProgressCtrl(this);
    fileProgress_->setObjectName(QStringLiteral("FileProgress"));
    totalProgress_ = new controls::CEstProgressCtrl(this);
    totalProgress_->setObjectName(QStringLiteral("TotalProgress"));
    for (controls::CEstProgressCtrl* bar : {fileProgress_, totalProgress_}) {
        QPalette colours = bar->palette();
        colours.setColor(QPalette::Button, kProgressField);
        colours.setColor(QPalette::Highlight, kProgressBar);
        bar->setPalette(colours);
    }
    // With the progress labels hidden, ApplyLayout lays out no progress rows until a batch shows
    // them.
    ShowProgressControls(false);

    jobList_->SetBackgroundPicture(QImage(QStringLiteral(":/bitmap/352.png")));

    // Names for screen readers where a control's own text does not say what it is.
    const struct {
        QWidget* control;
        const char* name;
    } accessibleNames[] = {
        {jobList_, "Files to repair"},
        {pictureBox_, "File preview"},
        {activityLog_, "Activity log"},
        {hintBox_, "Hint"},
        {destination_, "Folder to save repaired files in"},
        {browse_, "Browse folder"},
        {save_, "Save files"},
        {fileProgress_, "File progress"},
        {totalProgress_, "Total files progress"},
    };
    for (const auto& entry : accessibleNames)
        entry.control->setAccessibleName(QString::fromUtf8(entry.name));
    // A mnemonic in the label's text moves focus to the destination edit.
    locationLabel_->setBuddy(destination_);

    destination_->SetPromptText(QString::fromUtf8(kDestinationPrompt));
    destination_->SetPromptColor(kPromptGrey);
    // Show the prompt from its beginning in a narrow edit.
    destination_->setCursorPosition(0);
}

QWidget* CQuenmarView::Control(const char* name) const
{
    // Looks a child up by the object name CreateControls gave it; null when no child has that
    // name.
    return findChild<QWidget*>(QString::fromUtf8(name));
}

QString CQuenmarView::LogText() const
{
    return activityLog_->toPlainText();
}

QString CQuenmarView::HintText() const
{
    return hintBox_->toPlainText();
}

std::atomic<int>& CQuenmarView::Running() const
{
    // The worker and the GUI share this atomic: the host's flag when there is a host, otherwise
    // the view's own.
    return host_ ? host_->RunningFlag() : ownRunningFlag_;
}

bool CQuenmarView::BatchRunning() const
{
    // Only the value 1 counts as running; 0, which FinishWorker writes, and every other value do
    // not.
    return Running().load() == 1;
}

// ---- layout and painting ----

void CQuenmarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyLayout();
}

void CQuenmarView::ApplyLayout()
{
    ProgressRows rows = ProgressRows::None;
    // The rows follow which labels are shown: a visible file label means both rows, and only the
    // total label means the total row alone. isHidden gives this answer even before the view
    // itself is shown, which isVisible would not.
    if (!fileProgressLabel_->isHidden())
        rows = ProgressRows::Both;
    else if (!totalProgressLabel_->isHidden())
        rows = ProgressRows::TotalOnly;
    // Stored so that the computed rectangles stay available after this call.
    layout_ = ComputeViewLayout(width(), height(), rows);

    selectFiles_->setGeometry(layout_.selectFiles);
    removeFiles_->setGeometry(layout_.removeFiles);
    repairFiles_->setGeometry(layout_.repairFiles);
    previewLabel_->setGeometry(layout_.previewLabel);
    jobList_->setGeometry(layout_.jobList);
    pictureBox_->setGeometry(layout_.pictureBox);
    locationLabel_->setGeometry(layout_.locationLabel);
    destination_->setGeometry(layout_.destinationEdit);
    browse_->setGeometry(layout_.browseFolder);
    save_->setGeometry(layout_.save);
    extractMedia_->setGeometry(layout_.extractMedia);
    activityLog_->setGeometry(layout_.activityLog);
    stop_->setGeometry(layout_.stop);
    exit_->setGeometry(layout_.exit);
    hintBox_->setGeometry(layout_.hintBox);
    fileProgressLabel_->setGeometry(layout_.fileProgressLabel);
    fileProgress_->setGeometry(layout_.fileProgressBar);
    totalProgressLabel_->setGeometry(layout_.totalProgressLabel);
    totalProgress_->setGeometry(layout_.totalProgressBar);
}

void CQuenmarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Everything the bitmaps do not cover keeps the view's colour.
    painter.fillRect(rect(), kBackground);
    if (!header_.isNull())
        painter.drawPixmap(0, 0, header_);
    // The filler stretches from x 400 to the right edge and is drawn only when the view is wider
    // than 273 pixels.
    if (w - 100 > 173 && !headerFiller_.isNull())
        painter.drawPixmap(QRect(400, 0, w - 400, headerFiller_.height()), headerFiller_);
    // Repaints the band from y 72 to h - 50 in the view colour, over anything the header pixmaps
    // drew there.
    painter.fillRect(RectFromEdges(0, 72, w, h - 50), kBackground);
    if (!footer_.isNull())
        painter.drawPixmap(QRect(0, h - 60, w, footer_.height()), footer_);
    // The footer's left piece goes last, so it lies over the left end of the stretched footer.
    if (!footerLeft_.isNull())
        painter.drawPixmap(0, h - 60, footerLeft_);
}

void CQuenmarView::Relayout()
{
    // Can be called from the worker; the layout itself always runs on the GUI thread.
    OnGuiThread([this] { ApplyLayout(); });
}

// ---- status text on hover ----

bool CQuenmarView::eventFilter(QObject* watched, QEvent* event)
{
    // Every child of the view sends its events here because the constructor installed the filter
    // on each one; without a host nothing is shown.
    if ((event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) && host_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf limits this to the view's own descendants, and the view itself is excluded.
        if (widget && widget != this && isAncestorOf(widget)) {
            // The viewport of a scrolling control stands for the control itself.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
                area && area->viewport() == widget)
                widget = area;
            // The job list sends its own texts through statusTextRequested, so it is skipped here.
            if (widget != jobList_)
                host_->ShowStatusText(HoverTextOf(widget));
        }
    }
    // The event is only watched, never consumed: the base class decides, and the child still gets
    // it.
    return QWidget::eventFilter(watched, event);
}

// ---- hint box and log ----

void CQuenmarView::ApplyHint(const QString& text, const std::vector<TextRange>& emphasis)
{
    hintBox_->setPlainText(text);
    QTextCharFormat strong;
    strong.setFontWeight(QFont::Bold);
    // characterCount includes the document's closing paragraph separator, hence minus one. Ranges
    // are clamped to the text, and an end before its start gives an empty range. With 10
    // characters, (8, 20) bolds 8 to 10 and (5, 3) bolds nothing.
    const int length = hintBox_->document()->characterCount() - 1;
    for (const TextRange& range : emphasis) {
        const int start = std::clamp(range.first, 0, length);
        const int end = std::clamp(range.second, start, length);
        QTextCursor cursor(hintBox_->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(strong);
    }
}

void CQuenmarView::SetHintText(const std::string& text, const std::vector<TextRange>& emphasis)
{
    // Capturing text and emphasis by reference holds because OnGuiThread does not return before
    // the call has run.
    OnGuiThread([&] { ApplyHint(FromStd(text), emphasis); });
}

void CQuenmarView::SetLogText(const QString& text)
{
    activityLog_->setPlainText(text);
}

void CQuenmarView::AddLogLine(const std::string& text, Colour colour)
{
    OnGuiThread([&] {
        QString piece = FromStd(text);
        // Windows line ends become \n and any lone \r is then removed, so each line gives the log
        // one break.
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        piece.remove(QLatin1Char('\r'));
        QTextCursor cursor(activityLog_->document());
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat format;
        format.setForeground(FromColour(colour));
        // The colour applies only to this piece, and no line break is added: the caller's text
        // carries its own.
        cursor.insertText(piece, format);
        // Keep the newest line in sight, the way appending to the log always did.
        activityLog_->verticalScrollBar()->setValue(activityLog_->verticalScrollBar()->maximum());
        activityLog_->viewport()->update();
    });
}

void CQuenmarView::ClearLog()
{
    OnGuiThread([this] { activityLog_->clear(); });
}

// ---- progress ----

void CQuenmarView::SetProgressRange(ProgressBar bar, int maximum)
{
    OnGuiThread([&] {
        // Any bar other than File selects the total bar.
        controls::CEstProgressCtrl* target = bar == ProgressBar::File ? fileProgress_ : totalProgress_;
        target->SetRange(0, maximum);
    });
}

void CQuenmarView::SetProgressPosition(ProgressBar bar, int position)
{
    OnGuiThread([&] {
        controls::CEstProgressCtrl* target = bar == ProgressBar::File ? fileProgress_ : totalProgress_;
        target->setValue(position);
    });
}

// ---- control states ----

void CQuenmarView::EnableRepairButtons(bool enable)
{
    OnGuiThread([&] {
        repairFiles_->setEnabled(enable);
        removeFiles_->setEnabled(enable);
        repairEnabled_ = enable;
        // commandStateChanged lets menus and other listeners follow the new enabled flags.
        emit commandStateChanged();
    });
}

void CQuenmarView::EnableSaveControls(bool enable)
{
    OnGuiThread([&] {
        browse_->setEnabled(enable);
        save_->setEnabled(enable);
        extractMedia_->setEnabled(enable);
        destination_->setEnabled(enable);
        saveEnabled_ = enable;
        emit commandStateChanged();
    });
}

void CQuenmarView::ShowProgressControls(bool show)
{
    OnGuiThread([&] {
        fileProgressLabel_->setVisible(show);
        totalProgressLabel_->setVisible(show);
        fileProgress_->setVisible(show);
        totalProgress_->setVisible(show);
    });
}

void CQuenmarView::ShowTotalProgressOnly(bool show)
{
    OnGuiThread([&] {
        // The file row is always hidden here; show decides only about the total row.
        fileProgressLabel_->setVisible(false);
        fileProgress_->setVisible(false);
        totalProgressLabel_->setVisible(show);
        totalProgress_->setVisible(show);
    });
}

void CQuenmarView::SetSelectEnabled(bool enable)
{
    OnGuiThread([&] {
        selectEnabled_ = enable;
        // During a save, only enabling reaches the button. Disabling updates selectEnabled_ and
        // the menus but leaves the button clickable, so OnSelectFiles can answer with its
        // stop-first message.
        if (enable || batch_ != Batch::Save)
            selectFiles_->setEnabled(enable);
        emit commandStateChanged();
    });
}

void CQuenmarView::SetRepairStarted(bool started)
{
    // Read by AddSelectedFiles and AddHandedFiles to decide between replacing the list and adding
    // to it.
    OnGuiThread([&] { repairStarted_ = started; });
}

void CQuenmarView::ShowStopButton(bool show, bool enable)
{
    OnGuiThread([&] {
        stop_->setEnabled(enable);
        stop_->setVisible(show);
    });
}

// ---- job list ----

int CQuenmarView::JobCount()
{
    // Read through OnGuiThread because the worker asks for it while the GUI thread may change the
    // list.
    return OnGuiThread([this] { return jobList_->topLevelItemCount(); });
}

QString CQuenmarView::JobText(int index) const
{
    const QTreeWidgetItem* item = jobList_->topLevelItem(index);
    // Column 0 holds the job's path; an index with no row gives an empty string.
    return item ? item->text(0) : QString();
}

std::string CQuenmarView::JobPath(int index)
{
    return OnGuiThread([&] { return JobText(index).toStdString(); });
}

int CQuenmarView::JobState(int index)
{
    return OnGuiThread([&] {
        const QTreeWidgetItem* item = jobList_->topLevelItem(index);
        // A row out of range reads as state 0, the same as a fresh row.
        return item ? item->data(0, kRepairStateRole).toInt() : 0;
    });
}

void CQuenmarView::SetJobState(int index, int state)
{
    OnGuiThread([&] {
        // An index with no row still reaches ShowJobOutcome, which returns when it finds no item.
        if (QTreeWidgetItem* item = jobList_->topLevelItem(index))
            item->setData(0, kRepairStateRole, state);
        // The worker waits here, so the job's report entry is complete and still.
        ShowJobOutcome(index);
    });
}

void CQuenmarView::ShowJobOutcome(int index)
{
    QTreeWidgetItem* item = jobList_->topLevelItem(index);
    // Rows and report_.packages share indexes; a row beyond the report's end is left as it is.
    if (item == nullptr || index < 0 || static_cast<std::size_t>(index) >= report_.packages.size())
        return;
    const PackageReport& report = report_.packages[static_cast<std::size_t>(index)];
    const PackageOutcome outcome = OutcomeOf(report, report.noDamageFound);
    item->setText(kStatusColumn, OutcomeText(outcome));
    item->setIcon(kStatusColumn, OutcomeIcon(outcome));
    // Only saved results with a path set the saved-path role. Other results leave the role as it
    // was; ClearJobOutcomes and OnSaveFiles reset it before their batches.
    const bool saved = report.result == PackageResult::Saved || report.result == PackageResult::SavedWithLosses;
    if (saved && !report.outputPath.empty())
        item->setData(0, kSavedPathRole, QString::fromStdString(report.outputPath));
}

void CQuenmarView::ClearJobOutcomes()
{
    // Before a repair, every row loses its status text, icon and saved path; the repair state role
    // is kept.
    for (int row = 0; row < jobList_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = jobList_->topLevelItem(row);
        item->setText(kStatusColumn, QString());
        item->setIcon(kStatusColumn, QIcon());
        item->setData(0, kSavedPathRole, QVariant());
    }
}

QString CQuenmarView::JobStatusText(int index) const
{
    const QTreeWidgetItem* item = jobList_->topLevelItem(index);
    return item ? item->text(kStatusColumn) : QString();
}

QString CQuenmarView::SavedPackagePath(int index) const
{
    const QTreeWidgetItem* item = jobList_->topLevelItem(index);
    return item ? item->data(0, kSavedPathRole).toString() : QString();
}

void CQuenmarView::OpenSavedPackage(int index)
{
    const QString saved = SavedPackagePath(index);
    if (!saved.isEmpty())
        OpenInDesktop(LibreOfficeLink(saved));
}

void CQuenmarView::ShowSavedPackageInFolder(int index)
{
    const QString saved = SavedPackagePath(index);
    // Opens the folder that holds the saved package, not the package itself.
    if (!saved.isEmpty())
        OpenInDesktop(QUrl::fromLocalFile(QFileInfo(saved).absolutePath()));
}

void CQuenmarView::ShowJobContextMenu(const QPoint& position)
{
    // A click below the last row finds no item and shows no menu.
    QTreeWidgetItem* item = jobList_->itemAt(position);
    if (item == nullptr)
        return;
    const int index = jobList_->indexOfTopLevelItem(item);
    const bool saved = !SavedPackagePath(index).isEmpty();
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("&Open in LibreOffice"));
    QAction* folder = menu.addAction(QStringLiteral("Show in &folder"));
    // Both entries appear on every row but are disabled when the row has no saved path.
    open->setEnabled(saved);
    folder->setEnabled(saved);
    // exec blocks until the menu closes. A dismissed menu returns null, which matches neither
    // action.
    QAction* chosen = menu.exec(jobList_->viewport()->mapToGlobal(position));
    if (chosen == open)
        OpenSavedPackage(index);
    else if (chosen == folder)
        ShowSavedPackageInFolder(index);
}

QString CQuenmarView::SavedPackagesReport() const
{
    std::vector<SavedPackage> saved;
    for (std::size_t i = 0; i < report_.packages.size(); ++i) {
        const PackageReport& report = report_.packages[i];
        // A package is listed only if it has an output path and a saved result.
        if (report.outputPath.empty() ||
            (report.result != PackageResult::Saved && report.result != PackageResult::SavedWithLosses))
            continue;
        saved.push_back({QString::fromStdString(report.path), QString::fromStdString(report.outputPath),
                         OutcomeOf(report, report.noDamageFound)});
        // A file's further packages are looked at only when its first package was saved, and they
        // follow it in the list. They pass false where the first package passes its noDamageFound.
        for (const PackageReport& further : report.furtherPackages)
            if (!further.outputPath.empty() &&
                (further.result == PackageResult::Saved || further.result == PackageResult::SavedWithLosses))
                saved.push_back({QString::fromStdString(further.path), QString::fromStdString(further.outputPath),
                                 OutcomeOf(further, false)});
    }
    return SavedPackagesHtml(saved);
}

void CQuenmarView::OnBatchFinished(bool wasRepair, bool wasSave)
{
    // Every row is refreshed, because the worker's SetJobState calls may not have reached all of
    // them.
    for (int row = 0; row < jobList_->topLevelItemCount(); ++row)
        ShowJobOutcome(row);
    if (wasRepair)
        FillDefaultDestination();
    if (wasSave) {
        // Only a folder this save really wrote a package into is remembered: a save
        // refused or failed leaves the last good folder in place.
        const QString folder = QFileInfo(saveDestination_).canonicalFilePath();
        const bool savedThere =
            !folder.isEmpty() &&
            std::any_of(report_.packages.begin(), report_.packages.end(), [&folder](const PackageReport& r) {
                if (r.result != PackageResult::Saved && r.result != PackageResult::SavedWithLosses)
                    return false;
                const QFileInfo output(QString::fromStdString(r.outputPath));
                // Both sides are compared canonically, so /data/./out and /data/out match. The
                // output must still exist as a file.
                return output.isFile() && output.absoluteDir().canonicalPath() == folder;
            });
        if (savedThere)
            ViewSettings().setValue(QString::fromUtf8(kLastDestinationKey), folder);
    }
}

void CQuenmarView::FillDefaultDestination()
{
    // A destination already entered, or an empty list, leaves the edit as it is.
    if (!destination_->GetEnteredText().isEmpty() || jobList_->topLevelItemCount() == 0)
        return;
    // The folder of the last save when it is still there, else the first package's.
    QString folder = ViewSettings().value(QString::fromUtf8(kLastDestinationKey)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QFileInfo(JobText(0)).absolutePath();
    if (QFileInfo(folder).isDir())
        destination_->SetEnteredText(folder);
}

void CQuenmarView::AppendJob(const QString& path)
{
    auto* item = new QTreeWidgetItem(QStringList{path});
    // State 0 marks a new row; SetJobState changes it during a repair.
    item->setData(0, kRepairStateRole, 0);
    item->setIcon(0, JobItemImage());
    jobList_->addTopLevelItem(item);
}

// Returns 1 when no row holds the path under an ASCII case-insensitive compare, else 0; for
// example, C:/A.odb and c:/a.odb count as the same job.
int CQuenmarView::IsNewJob(const QString& path) const
{
    for (int row = 0; row < jobList_->topLevelItemCount(); ++row) {
        if (SameIgnoringAsciiCase(JobText(row), path))
            return 0;
    }
    return 1;
}

// ---- destination ----

std::string CQuenmarView::DestinationText()
{
    return OnGuiThread([this] { return destination_->GetEnteredText().toStdString(); });
}

bool CQuenmarView::ExtractMediaChecked()
{
    return OnGuiThread([this] { return extractMedia_->isChecked(); });
}

void CQuenmarView::OnBrowseFolder()
{
    if (!saveEnabled_)
        return;
    // A cancelled dialog gives an empty string. A trimmed text that is not an existing folder
    // leaves the edit unchanged.
    const QString chosen = ChooseFolder(this, QString::fromUtf8(kBrowseTitle)).trimmed();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        destination_->SetEnteredText(chosen);
}

// ---- messages ----

int CQuenmarView::MessageBox(const std::string& html, const std::string& caption, unsigned style, bool ownedByView)
{
    return OnGuiThread([&] {
        // While the view is closing, no box is shown: a style whose low four bits are 4 gets kIdNo
        // and any other style kIdOk at once. The worker therefore does not wait on a dialog while
        // FinishWorker waits on the worker.
        if (closing_)
            return (style & 0xF) == 0x4 ? kIdNo : kIdOk;
        QString text = FromStd(html);
        // The save report: what was saved, with ways to open it.
        if (ownedByView && batch_ == Batch::Save)
            text += SavedPackagesReport();
        return ShowMessageWithCaption(ownedByView ? this : nullptr, text, FromStd(caption), style);
    });
}

// ---- worker ----

void CQuenmarView::StartWorker(std::function<void()> batch)
{
    // A previous worker that has already finished is joined first. Assigning to a std::thread that
    // is still joinable would call std::terminate.
    JoinFinishedWorker();
    // Reset before the new thread starts, so a true left by the last batch does not make the new
    // worker look finished.
    workerDone_ = false;
    // The busy pointer over the view while the batch works; the view stays usable (Stop).
    setCursor(Qt::BusyCursor);
    worker_ = std::thread([this, batch = std::move(batch)] {
        batch();
        // Set before the queued call is posted, so that call can join the thread; the join then
        // waits only for the end of this lambda.
        workerDone_ = true;
        // Queued, so the end-of-batch work runs on the GUI thread and the worker does not wait for
        // it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                JoinFinishedWorker();
                unsetCursor();
                // batch_ goes back to None before OnBatchFinished runs, and OnBatchFinished is
                // told which batch just ended.
                const Batch finished = std::exchange(batch_, Batch::None);
                OnBatchFinished(finished == Batch::Repair, finished == Batch::Save);
                emit batchFinished();
            },
            Qt::QueuedConnection);
    });
}

void CQuenmarView::JoinFinishedWorker()
{
    // Joins only a worker that has marked itself done, so the GUI thread does not wait on a batch
    // still in progress.
    if (worker_.joinable() && workerDone_)
        worker_.join();
}

void CQuenmarView::FinishWorker()
{
    if (!worker_.joinable())
        return;
    // closing_ makes MessageBox answer without a dialog. Writing 0 into the shared flag makes
    // BatchRunning report no batch.
    closing_ = true;
    Running() = 0;
    // The worker may be waiting for the GUI thread; keep serving it until it ends.
    while (!workerDone_) {
        // Serving events lets the worker's OnGuiThread calls run. A worker blocked in one of them
        // would otherwise never set workerDone_, and this loop would not end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // The worker's own end-of-batch call may already have joined it meanwhile.
    if (worker_.joinable())
        worker_.join();
    // Cleared again so that later message boxes are shown normally.
    closing_ = false;
}

// ---- preview ----

void CQuenmarView::SetPictureOnGui(const QString& path, PictureState state)
{
    // The picture state is passed to the picture box as a plain int.
    pictureBox_->LoadPicture(path, static_cast<int>(state));
    pictureBox_->SetDrawMode(controls::CPictureBox::Stretched);
    pictureBox_->update();
}

void CQuenmarView::SetPicture(const std::string& path, PictureState state)
{
    OnGuiThread([&] { SetPictureOnGui(FromStd(path), state); });
}

// Returns 1 when a picture from the package was shown and 0 otherwise, including for an index with
// no row.
int CQuenmarView::ShowPreview(int index)
{
    if (index < 0 || index >= jobList_->topLevelItemCount())
        return 0;
    // Without a Workspace nothing has been extracted, so the box shows its not-repaired state.
    if (!IsRealDirectory(GetWorkspaceRoot())) {
        SetPictureOnGui(QString(), PictureState::NotRepaired);
        return 0;
    }
    // Package folders are found from the job's path together with its row index, which is why
    // RemoveJobAt renumbers them.
    const std::string folder = PackageFolder(JobText(index).toStdString(), index);
    const QString thumbnail = QString::fromStdString(folder) + QStringLiteral("/Thumbnails/thumbnail.png");
    if (QFileInfo(thumbnail).isFile()) {
        // On the GUI thread, SetPicture's OnGuiThread call runs directly.
        SetPicture(thumbnail.toStdString(), PictureState::NoText);
        return 1;
    }
    // FindFirstPicture gets the folder and the view; a result of 1 counts as a picture shown.
    if (FindFirstPicture(folder, *this) == 1)
        return 1;
    // Neither a thumbnail nor any other picture was found, so the box shows its no-image state.
    SetPictureOnGui(QString(), PictureState::NoImage);
    return 0;
}

// ---- workspace ----

void CQuenmarView::WipeWorkspaceShowingNothing()
{
    // The picture may come from the Workspace: let go of it before the files go.
    SetPictureOnGui(QString(), PictureState::NoText);
    // Runs only after the picture box has let go of its picture.
    WipeWorkspace();
}

void CQuenmarView::ClearWorkspaceOnClose()
{
    WipeWorkspaceShowingNothing();
}

// ---- file list commands ----

void CQuenmarView::OnSelectFiles()
{
    // The button stays enabled during a save (only the menu follows the select-enabled
    // flag), and choosing files wipes the Workspace that the save still reads.
    if (BatchRunning()) {
        ShowMessage(nullptr, QString::fromUtf8(kStopFirstBeforeSelecting), kMbOkInformation);
        return;
    }
    // An empty list means the dialog was cancelled, and nothing changes.
    const QStringList chosen = ChooseFilesToOpen(this);
    if (chosen.isEmpty())
        return;
    AddSelectedFiles(chosen);
}

void CQuenmarView::AddSelectedFiles(const QStringList& paths)
{
    if (BatchRunning() || paths.isEmpty())
        return;
    // Choosing files while a Workspace exists removes the packages extracted so far.
    if (IsRealDirectory(GetWorkspaceRoot()))
        WipeWorkspaceShowingNothing();
    // After a repair, a new choice replaces the rows and the report instead of joining them,
    // keeping rows and report_ aligned.
    if (repairStarted_) {
        jobList_->clear();
        report_.packages.clear();
        repairStarted_ = false;
    }
    SetLogText(QString::fromUtf8(kLogFilesChosenText));
    SetPictureOnGui(QString(), PictureState::SelectToRepair);
    for (const QString& path : paths) {
        // Each duplicate gets a message of its own, and the other paths are still added.
        if (IsNewJob(path))
            AppendJob(path);
        else
            ShowMessage(nullptr, path + QString::fromUtf8(kDuplicateSuffix), kMbOkInformation);
    }
    EnableRepairButtons(true);
}

void CQuenmarView::AddHandedFiles(const QStringList& paths)
{
    if (BatchRunning() || paths.isEmpty())
        return;
    // Nothing repaired yet: the files join the list as chosen ones do.
    if (!repairStarted_) {
        AddSelectedFiles(paths);
        return;
    }
    int added = 0;
    for (const QString& path : paths) {
        if (IsNewJob(path)) {
            AppendJob(path);
            ++added;
        } else {
            ShowMessage(nullptr, path + QString::fromUtf8(kDuplicateSuffix), kMbOkInformation);
        }
    }
    if (added > 0)
        EnableRepairButtons(true);
}

void CQuenmarView::AddDroppedFiles(const QStringList& paths)
{
    // A drop while a batch runs would change the list under the worker.
    if (BatchRunning())
        return;
    for (const QString& dropped : paths) {
        const QString path = dropped.trimmed();
        // A path is taken when .odb occurs anywhere in it, case-sensitively: x.odb and x.odb.bak
        // pass, X.ODB does not.
        if (path.contains(QStringLiteral(".odb")))
            AppendJob(path);
    }
}

void CQuenmarView::RemoveJobAt(int index)
{
    // Counted before anything is removed, since the renumbering below runs up to the old last row.
    const int count = jobList_->topLevelItemCount();
    // The preview may come from the folder about to be deleted, so it is cleared first.
    SetPictureOnGui(QString(), PictureState::NoText);
    const std::string removed = PackageFolder(JobText(index).toStdString(), index);
    RemovePackageFolder(removed);
    // The numbers 2 up to kMaxPackagesInFile name the folders of a file's further packages.
    for (std::size_t number = 2; number <= kMaxPackagesInFile; ++number)
        RemovePackageFolder(FurtherPackageFolder(removed, number));
    // Package folders are named by position: move the folders of the later jobs down
    // with them, so that every job keeps its own extracted package.
    for (int later = index + 1; later < count; ++later) {
        const std::string path = JobText(later).toStdString();
        // For example, removing row 1 of 4 moves row 2's folder to index 1 and then row 3's folder
        // to index 2, clearing each target first.
        const std::string from = PackageFolder(path, later);
        const std::string to = PackageFolder(path, later - 1);
        // The target is cleared first so that the rename finds its name free.
        RemovePackageFolder(to);
        if (IsRealDirectory(from))
            QDir().rename(QString::fromStdString(from), QString::fromStdString(to));
        for (std::size_t number = 2; number <= kMaxPackagesInFile; ++number) {
            const std::string furtherFrom = FurtherPackageFolder(from, number);
            const std::string furtherTo = FurtherPackageFolder(to, number);
            RemovePackageFolder(furtherTo);
            if (IsRealDirectory(furtherFrom))
                QDir().rename(QString::fromStdString(furtherFrom), QString::fromStdString(furtherTo));
        }
    }
    // The row goes only after the folders have moved, because JobText(later) read the later rows
    // at their old indexes.
    delete jobList_->takeTopLevelItem(index);
    // report_ is kept aligned with the rows; a row beyond the report's end has no entry to erase.
    if (static_cast<std::size_t>(index) < report_.packages.size())
        report_.packages.erase(report_.packages.begin() + index);
}

void CQuenmarView::OnRemoveFiles()
{
    if (!repairEnabled_ || BatchRunning())
        return;
    auto firstSelected = [this] {
        for (int row = 0; row < jobList_->topLevelItemCount(); ++row) {
            if (jobList_->topLevelItem(row)->isSelected())
                return row;
        }
        return -1;
    };
    int row = firstSelected();
    if (row < 0) {
        ShowMessage(nullptr, QString::fromUtf8(kNothingToRemove), kMbOkInformation);
        return;
    }
    // Rows are removed one at a time, starting from the first selected one, with a rescan after
    // each removal because the rows below move up.
    for (; row >= 0; row = firstSelected())
        RemoveJobAt(row);

    // With the last row gone, the view returns to its start state: no Workspace, no destination,
    // disabled buttons and the start texts.
    if (jobList_->topLevelItemCount() == 0) {
        WipeWorkspaceShowingNothing();
        destination_->SetEnteredText(QString());
        EnableSaveControls(false);
        EnableRepairButtons(false);
        SetPictureOnGui(QString(), PictureState::NoFiles);
        SetLogText(QString::fromUtf8(kLogStartText));
        ApplyHint(QString::fromUtf8(kHintStartText), kHintStartEmphasis);
    } else {
        SetPictureOnGui(QString(), PictureState::SelectForPreview);
    }
}

// ---- batch commands ----

void CQuenmarView::OnRepairFiles()
{
    if (!repairEnabled_ || BatchRunning())
        return;
    // Set before the worker starts, so the end-of-batch call knows a repair ended.
    batch_ = Batch::Repair;
    ClearJobOutcomes();
    // StartRepair runs on the GUI thread before the worker takes over context_.
    StartRepair(context_);
    // The worker reaches context_ through this, so it uses the same object that the GUI holds.
    StartWorker([this] { RepairThreadProc(context_); });
}

void CQuenmarView::OnSaveFiles()
{
    if (!saveEnabled_)
        return;
    // Read on the GUI thread before the save starts; OnBatchFinished compares the folders the save
    // wrote into against it.
    saveDestination_ = destination_->GetEnteredText();
    // A refused save starts no worker and leaves batch_ and the saved paths unchanged.
    if (!StartSave(context_))
        return;
    batch_ = Batch::Save;
    // Saved paths are cleared so that only this save's packages get links; ShowJobOutcome sets
    // them again.
    for (int row = 0; row < jobList_->topLevelItemCount(); ++row)
        jobList_->topLevelItem(row)->setData(0, kSavedPathRole, QVariant());
    StartWorker([this] { SaveThreadProc(context_); });
}

void CQuenmarView::OnStop()
{
    // ConfirmStop gets the same context_ that the running batch uses.
    ConfirmStop(context_);
}

void CQuenmarView::OnExit()
{
    // Without a host, the top-level window is closed directly.
    if (host_)
        host_->CloseFromView();
    else
        window()->close();
}

// ---- drag and drop ----

void CQuenmarView::dragEnterEvent(QDragEnterEvent* event)
{
    // Copy, never move: the dropped files must stay where they are.
    if (event->mimeData()->hasUrls() && !BatchRunning()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void CQuenmarView::dragMoveEvent(QDragMoveEvent* event)
{
    // Copy, never move: the dropped files must stay where they are.
    if (event->mimeData()->hasUrls() && !BatchRunning()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void CQuenmarView::dropEvent(QDropEvent* event)
{
    // While a batch runs, a drop is refused here as well as in the drag events.
    if (!event->mimeData()->hasUrls() || BatchRunning())
        return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only local files are kept; other URLs are skipped without a message.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    AddDroppedFiles(paths);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace tavrin::view
