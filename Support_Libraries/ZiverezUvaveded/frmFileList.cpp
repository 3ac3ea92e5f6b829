/*
 * Shows which report files of a folder can be uploaded, lets the user untick any, and accepts only
 * once the choice passes its checks. Initialize sets the folder and the option type, which picks
 * the file types; the first show runs Form_Load, which fills the list. Ticking a row refreshes the
 * Upload button and tells a screen reader. The File Types menu re-reads the types and refills the
 * list. Upload checks the file count, names that differ only in case, open workbooks and
 * unreadable files in that order, fills m_selectedFiles and accepts with m_cancelled false.
 */
#include "ZiverezUvaveded/frmFileList.h"

#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "ZiverezUvaveded/cZip.h"
#include "ZiverezUvaveded/frmTrouble.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace VezirodEdovud {

namespace {

// The instructions above the list.
QString instructionsText() {
    // Opens a styled span that each step's own text closes with its first "</span>".
    const QString step =
        QStringLiteral("<span style=\"color:#c0504d; text-decoration:underline; font-variant:small-caps;\">");
    return QStringLiteral("<html><body style=\"font-family:Arial; font-size:10pt;\">"
                          "<p style=\"margin-bottom:13px;\"><b><span style=\"color:#0000ff;\">Please</span></b> "
                          "save and close all report files before uploading. <b>NOTE:</b> "
                          "This version of the software automatically sends your identity information. "
                          "You do not need to specify the identity.txt file here. If you <b><i>email</i></b> "
                          "your report instead, remember to attach identity.txt to the email in addition to the report "
                          "files.</p>"
                          "<p style=\"margin-bottom:13px;\">") +
           step +
           QStringLiteral("Step &nbsp;1.</span> Uncheck any files from the list below that you "
                          "<b><span style=\"color:#c0504d; font-variant:small-caps; letter-spacing:1px;\">DO "
                          "NOT</span></b> want to upload.</p>"
                          "<p style=\"margin-bottom:13px;\">") +
           step +
           QStringLiteral("Step 2.</span> Click the &#8220;Upload Report to RUR&#8221; button.</p>"
                          "</body></html>");
}

// Lock files and hidden files are never report files.
bool isHiddenOrLockFile(const QString& name) {
    // For example "~$Budget.xlsx" and ".profile" both give true, while "Budget.xlsx" gives false.
    return name.startsWith(QLatin1Char('.')) || name.startsWith(QStringLiteral("~$"));
}

// The first set of chosen names that differ only in letter case (empty when
// there is none): the filing service keeps names without regard to case, so
// one such file would silently replace the other.
QStringList namesDifferingInCase(const QStringList& names) {
    // Each name is filed under its case-folded form, so "A.txt" and "a.TXT" share one key. The
    // second loop walks the names in their list order, so the group returned is that of the first
    // checked name that has a partner.
    QHash<QString, QStringList> byFolded;
    for (const QString& name : names) {
        QStringList& same = byFolded[name.toCaseFolded()];
        same.append(name);
    }
    for (const QString& name : names) {
        const QStringList& same = byFolded.value(name.toCaseFolded());
        if (same.size() > 1) return same;
    }
    return {};
}

// Called only with the two or more names of a clash. Three names give "\"a\", \"A\" and \"á\"",
// and two give "\"a\" and \"A\"": the last name is taken off and joined with " and ".
QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

// Builds the menus, the instructions, the list and the buttons, then wires them. The list holds
// nothing until Form_Load runs on the first show.
frmFileList::frmFileList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFileList"));
    setWindowTitle(QStringLiteral("ZOV zAzeru File Upload Utility"));
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 8.25));

    auto* menuBar = new QMenuBar(this);
    QMenu* fileTypes = menuBar->addMenu(QStringLiteral("File &Types"));
    fileTypes->setObjectName(QStringLiteral("mnuFileTypes"));
    mnuFileTypeExcel = fileTypes->addAction(QStringLiteral("&Excel"));
    mnuFileTypeExcel->setObjectName(QStringLiteral("mnuFileTypeExcel"));
    mnuFileTypeExcel->setCheckable(true);
    mnuFileTypeText = fileTypes->addAction(QStringLiteral("&Text"));
    mnuFileTypeText->setObjectName(QStringLiteral("mnuFileTypeText"));
    mnuFileTypeText->setCheckable(true);
    // Help is an action placed straight on the menu bar, so a click runs it without opening a
    // menu.
    mnuHelp = menuBar->addAction(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    rtbInstructions = new QTextBrowser(this);
    rtbInstructions->setObjectName(QStringLiteral("rtbInstructions"));
    rtbInstructions->setReadOnly(true);
    // A click on a link leaves the instructions as they are instead of loading another page.
    rtbInstructions->setOpenLinks(false);
    rtbInstructions->setMinimumHeight(150);
    Vezedad::Ui::SetAccessibleName(*rtbInstructions, QStringLiteral("Instructions"));

    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));
    Vezedad::Ui::SetAccessibleName(*lstFiles, QStringLiteral("Report Files to Upload"));
    Vezedad::Ui::MakeTickList(*lstFiles);

    const QFont buttonFont = Vezedad::Ui::NamedFont(QStringLiteral("Times New Roman"), 12.0, true);
    cmdUpload = new QPushButton(QStringLiteral("Step 2. &Upload Report to RUR"), this);
    cmdUpload->setObjectName(QStringLiteral("cmdUpload"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdTroubleshoot = new QPushButton(QStringLiteral("Trouble Sending &Report?"), this);
    cmdTroubleshoot->setObjectName(QStringLiteral("cmdTroubleshoot"));
    // With auto-default off, focusing a button does not make it the default, so Enter alone does
    // not press Upload or Cancel.
    for (QPushButton* button : {cmdUpload, cmdCancel, cmdTroubleshoot}) {
        button->setFont(buttonFont);
        button->setAutoDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdUpload);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdTroubleshoot);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(rtbInstructions);
    // The stretch of 1 gives the list all the height the dialog gains when resized.
    layout->addWidget(lstFiles, 1);
    layout->addLayout(buttons);
    resize(560, 480);

    // This fires for every tick the user changes. FillFileList blocks it while it fills the list
    // and refreshes the button itself.
    connect(lstFiles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        UpdateUploadButton();
        AnnounceTick(item);
    });
    connect(cmdUpload, &QPushButton::clicked, this, &frmFileList::cmdUpload_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFileList::cmdCancel_Click);
    connect(cmdTroubleshoot, &QPushButton::clicked, this, &frmFileList::cmdTroubleshoot_Click);
    connect(mnuFileTypeExcel, &QAction::triggered, this, &frmFileList::mnuFileType_Click);
    connect(mnuFileTypeText, &QAction::triggered, this, &frmFileList::mnuFileType_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmFileList::mnuHelp_Click);
}

// Must come before the first show, because Form_Load reads the folder and the types set here.
// Options A and C list text files, option B lists Excel files, and any other option lists nothing.
// An empty folder is replaced by the report path at load.
void frmFileList::Initialize(qint32 optionType, const QString& reportFolder) {
    m_filePath = reportFolder;
    m_optionType = optionType;
    switch (optionType) {
    case Vezedad::kvoOptionA:
    case Vezedad::kvoOptionC: m_fileTypes = Vezedad::zfitText; break;
    case Vezedad::kvoOptionB: m_fileTypes = Vezedad::zfitExcel; break;
    default: m_fileTypes = 0; break;
    }
}

// The load runs only on the first show. A later show keeps the list and its ticks as the user left
// them.
void frmFileList::showEvent(QShowEvent* event) {
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
    QDialog::showEvent(event);
}

void frmFileList::Form_Load() {
    Vezedad::Ui::GuardShowProcedureError(
        QStringLiteral("Form_Load"), Vezedad::Ui::OwnerKind::Form, QStringLiteral("frmFileList"),
        [this] {
            if (m_filePath.isEmpty()) m_filePath = Vezedad::Globals::ZelReport().ReportPath();
            rtbInstructions->setHtml(instructionsText());
            // Starts as cancelled. Only a passed Upload clears it, so any other way of closing the
            // dialog reports a cancel.
            m_cancelled = true;
            m_selectedFiles.Clear();
            FillFileList();
            ShowFileTypeMenus();
            Vezedad::Ui::SetBackColor(*this);
        },
        this);
}

void frmFileList::FillFileList() {
    // Blocking the signals keeps the rows being added from announcing ticks one by one.
    const QSignalBlocker quiet(lstFiles);
    lstFiles->clear();
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    m_unsendable.clear();
    // When the types are 0 or the folder is missing, the list stays empty and Upload stays
    // disabled.
    if (m_fileTypes != 0 && fso.FolderExists(m_filePath)) {
        // Listed by the names' own bytes, as Validate Folder lists a folder:
        // a report whose name Qt cannot take as a path is still seen.
        for (const Vezedad::FolderEntry& file : fso.Entries(m_filePath)) {
            const QString& name = file.name;
            // Only what can be packed is offered: no broken links, pipes or devices.
            if (file.kind != Vezedad::FolderEntry::File || isHiddenOrLockFile(name)) continue;
            // Only the first nine letters are compared, with any case, so "Exceptions.txt" and
            // "EXCEPTION_1.txt" are skipped.
            if (name.left(9).compare(QStringLiteral("exception"), Qt::CaseInsensitive) == 0) continue;
            if (name.compare(Vezedad::Globals::IdentityFileName(), Qt::CaseInsensitive) == 0) continue;
            // Any name with a report's extension: the user chooses what goes.
            if (!Vezedad::ZelReport::IsReportFileName(name, 0, m_fileTypes & Vezedad::zfitBoth)) continue;
            // A report that cannot be opened by its name cannot be packed: it
            // is shown, greyed, with why, and named again before anything is
            // sent.
            if (const QString why = file.WhyUnreadable(); !why.isEmpty()) {
                m_unsendable.append(name + QStringLiteral(": ") + why);
                auto* item =
                    new QListWidgetItem(name + QStringLiteral(" (cannot be sent: ") + why + QLatin1Char(')'), lstFiles);
                // Greyed and clear: heard, like every file of the list, as
                // a tick box that says whether the file goes, and as
                // disabled; the arrow keys reach it.
                item->setFlags(Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                continue;
            }
            auto* item = new QListWidgetItem(name, lstFiles);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // A file that can be sent starts ticked, so by default every such file goes.
            item->setCheckState(Qt::Checked);
        }
    }
    UpdateUploadButton();
}

void frmFileList::AnnounceTick(QListWidgetItem* item) {
    // Qt tells a screen reader only that the list's data changed: the tick
    // that Space or a click turned on or off is what the user must hear.
    // Only while a screen reader listens: Qt keeps its answers for items up
    // to date only then.
    if (!QAccessible::isActive()) return;
    // Any missing link in the chain, whether the list's interface, its table interface, the item
    // or its cell, ends without an announcement.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lstFiles);
    QAccessibleTableInterface* cells = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells && item ? cells->cellAt(lstFiles->row(item), 0) : nullptr;
    if (!cell) return;
    // The event marks only the checked state as changed, and the screen reader reads the new state
    // from the cell.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
}

void frmFileList::UpdateUploadButton() {
    bool anyChecked = false;
    // The loop stops at the first ticked row. A list that holds only greyed rows leaves Upload
    // disabled.
    for (int row = 0; row < lstFiles->count() && !anyChecked; ++row)
        anyChecked = lstFiles->item(row)->checkState() == Qt::Checked;
    cmdUpload->setEnabled(anyChecked);
}

void frmFileList::ShowFileTypeMenus() {
    // For option B, with Excel only, the Excel entry is ticked and the Text entry is cleared.
    mnuFileTypeExcel->setChecked(m_fileTypes & Vezedad::zfitExcel);
    mnuFileTypeText->setChecked(m_fileTypes & Vezedad::zfitText);
}

void frmFileList::ReadFileTypeMenus() {
    // With both entries unticked the result is 0, and FillFileList then shows an empty list.
    m_fileTypes = (mnuFileTypeExcel->isChecked() ? Vezedad::zfitExcel : 0) |
                  (mnuFileTypeText->isChecked() ? Vezedad::zfitText : 0);
}

void frmFileList::mnuFileType_Click() {
    // The action has toggled its own check mark already.
    ReadFileTypeMenus();
    // A folder that can no longer be read is said so, not carried out of the
    // event loop.
    Vezedad::Ui::GuardShowError(
        QStringLiteral("VezirodEdovud::frmFileList.mnuFileType_Click"), [this] { FillFileList(); }, this);
}

void frmFileList::MakeFileList() {
    Vezedad::trapArrow(QStringLiteral("VezirodEdovud::frmFileList.MakeFileList"), [&] {
        m_selectedFiles.Clear();
        // The collection is rebuilt on each attempt, so a name unticked since a refused try does
        // not stay in it.
        for (const QString& name : CheckedNames()) m_selectedFiles.Add(name);
    });
}

QStringList frmFileList::CheckedNames() const {
    QStringList names;
    for (int row = 0; row < lstFiles->count(); ++row) {
        const QListWidgetItem* item = lstFiles->item(row);
        // A checked row is always a sendable one, and its text is the bare file name.
        if (item->checkState() == Qt::Checked) names.append(item->text());
    }
    return names;
}

// For "budget.xlsx" this looks for ".~lock.budget.xlsx#" and "~$budget.xlsx" in the folder. Either
// one counts as open.
bool frmFileList::IsWorkbookOpen(const QString& folder, const QString& fileName) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    return fso.FileExists(fso.BuildPath(folder, QStringLiteral(".~lock.") + fileName + QStringLiteral("#"))) ||
           fso.FileExists(fso.BuildPath(folder, QStringLiteral("~$") + fileName));
}

// Reads m_selectedFiles, so MakeFileList has to run first, as it does in cmdUpload_Click.
bool frmFileList::IsSelectedWorkbookOpen() const {
    try {
        for (const QString& name : m_selectedFiles.Items())
            if (IsWorkbookOpen(m_filePath, name)) return true;
    } catch (...) {
        // A check that cannot be made lets the upload go on.
    }
    return false;
}

void frmFileList::cmdUpload_Click() {
    Vezedad::Ui::GuardShowError(
        QStringLiteral("VezirodEdovud::frmFileList.cmdUpload_Click"),
        [this] {
            // Each check that stops the upload returns with the dialog still open and m_cancelled
            // still true, so the user can change the ticks and try again.
            const QStringList checked = CheckedNames();
            // One archive takes so many files: more stop the packing, so the
            // user hears of the limit here, where files can be unchecked.
            if (checked.size() > cZip::MaxFileSpecs) {
                // With 1025 files checked, over is 3 and the message asks the user to uncheck 3
                // files. With 1023 checked it asks for 1 file.
                const qsizetype over = checked.size() - cZip::MaxFileSpecs;
                Vezedad::Ui::MsgBox(QStringLiteral("One upload can send at most %1 files, and %2 are checked. Please "
                                                   "uncheck %3 %4, and then try uploading again.")
                                        .arg(cZip::MaxFileSpecs)
                                        .arg(checked.size())
                                        .arg(over)
                                        .arg(over == 1 ? QStringLiteral("file") : QStringLiteral("files")),
                                    Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbExclamation,
                                    QStringLiteral("Too Many Files"), this);
                return;
            }
            // Checked before the names go into the chosen-files collection, which
            // would keep only one of them without a word.
            const QStringList clash = namesDifferingInCase(checked);
            if (!clash.isEmpty()) {
                Vezedad::Ui::MsgBox(
                    QStringLiteral("The files ") + quotedList(clash) +
                        QStringLiteral(" have names that differ only in letter case. The filing service does not "
                                       "tell such names apart, so one would replace the other. Please uncheck "
                                       "all but one of them, and then try uploading again."),
                    Vezedad::Ui::vbOKOnly, QStringLiteral("File Names Differ Only in Case"), this);
                return;
            }
            MakeFileList();
            // Open workbooks are looked for only while the Excel type is on.
            if ((m_fileTypes & Vezedad::zfitExcel) && IsSelectedWorkbookOpen()) {
                Vezedad::Ui::MsgBox(
                    QStringLiteral("Please close (saving if needed) any open Option B Excel workbooks,") +
                        QStringLiteral(" and then try uploading again."),
                    Vezedad::Ui::vbOKOnly, QStringLiteral("Excel Workbook Open"), this);
                return;
            }
            // The question is asked only when the folder holds unreadable reports. Answering No
            // keeps the dialog open.
            if (!m_unsendable.isEmpty() && !UploadWithoutUnsendable()) return;
            // This is the only place the flag is cleared, just before accept, so the caller can
            // tell a real upload from a close.
            m_cancelled = false;
            accept();
        },
        this);
}

bool frmFileList::UploadWithoutUnsendable() {
    // One unreadable file switches the wording to the singular, both in the heading and in "it?"
    // versus "them?".
    const bool one = m_unsendable.size() == 1;
    QString text = one ? QStringLiteral("This report file of the folder cannot be uploaded:")
                       : QStringLiteral("These report files of the folder cannot be uploaded:");
    text += QStringLiteral("\r\n") + Vezedad::Ui::ListedInBox(m_unsendable);
    text += QStringLiteral("\r\n\r\nUpload the checked files without ") +
            (one ? QStringLiteral("it?") : QStringLiteral("them?"));
    // No is the default: Enter never sends a report short of a file.
    return Vezedad::Ui::MsgBox(text, Vezedad::Ui::vbYesNo | Vezedad::Ui::vbExclamation | Vezedad::Ui::vbDefaultButton2,
                               QStringLiteral("Report Files Not Sent"), this) == Vezedad::Ui::vbYes;
}

void frmFileList::cmdCancel_Click() {
    // Ends the dialog as rejected, with the chosen files left as they were.
    m_cancelled = true;
    reject();
}

void frmFileList::cmdTroubleshoot_Click() {
    // The troubleshooting dialog lives on the stack and is modal. It gets the option type so that
    // it matches this upload.
    frmTrouble trouble(this);
    trouble.setOptionType(m_optionType);
    Vezedad::Ui::ExecModal(trouble);
}

void frmFileList::mnuHelp_Click() {
    // Shows the upload help for this option type. An error there is shown in a box that names this
    // procedure, instead of being passed up out of the click.
    Vezedad::Ui::Guard([this] { Vezedad::Globals::Documentation().ShowDoc(Vezedad::docUploadReport, m_optionType); },
                       [this](const Vezedad::ErrorInfo& error) {
                           Vezedad::Ui::MsgBox(QStringLiteral("Error ") + QString::number(error.Number()) +
                                                   QStringLiteral(": ") + error.Description() +
                                                   QStringLiteral("\nProcedure mnuHelp_Click of Form frmFileList\n") +
                                                   error.Source(),
                                               Vezedad::Ui::vbOKOnly, QString(), this);
                       });
}

} // namespace VezirodEdovud
