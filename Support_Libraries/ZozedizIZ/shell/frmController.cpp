/*
 * Provides the main control window: a menu bar over a scrollable canvas that holds the report
 * folder, the identity editor, the report year, the form choices and the commands. The constructor
 * builds the menus and the canvas, sizes the window to the canvas, and tracks the last focused
 * control. Initialize must run before the window is used: it binds a report, runs Form_Load the
 * first time, initialises the identity editor, and applies SetBehavior. Most commands go through
 * RaiseEvent to the frmControllerEvents subscriber, and each command then runs FocusAfterCommand.
 * Closing asks the subscriber through QueryUnload, then notifies it with Unloading.
 */
#include "ZozedizIZ/shell/frmController.h"

#include "Vezedad/dialogs/GCommonDialog.h"
#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Dialogs.h"
#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/BackColor.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/GuardedSlot.h"
#include "ZozedizIZ/shell/HookSize.h"
#include "ZozedizIZ/shell/IdentityUI.h"
#include "ZozedizIZ/shell/RichText.h"
#include "ZozedizIZ/shell/Twips.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace ZozedizIZ {

namespace {

// kForm serves as the object name, the first title and the form name for procedure-style handlers.
// kLocation prefixes handler names in error reports, e.g. "ZozedizIZ::frmController.cmdNew_Click".
const QString kForm = QStringLiteral("frmController");
const QString kLocation = QStringLiteral("ZozedizIZ::frmController.");

// The width and height are design units that Twips::toPixels converts into a minimum size, so
// layouts may widen a button but never shrink it below its design.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& toolTip,
                        int widthTwips, int heightTwips) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    button->setMinimumSize(Twips::toPixels(QSize(widthTwips, heightTwips)));
    return button;
}

// The object name embeds the numeric form type, so each choice has its own name. Every choice
// shares the same design minimum size.
QRadioButton* makeFormChoice(QWidget* parent, qint32 formType, const QString& caption, const QString& toolTip) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QStringLiteral("radFormType(%1)").arg(formType));
    button->setToolTip(toolTip);
    button->setMinimumSize(Twips::toPixels(QSize(5415, 285)));
    return button;
}

// The form-use text asks for the room its text needs at its designed width
// (at least its designed height), not a text box's stock size, so that the
// window opens no taller than its layout.
class FormUseText : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // The document is cloned so that setting a text width to measure it never reflows the text on
    // screen. The width lost to the frame on each side is taken off, and the height is rounded up
    // before the frames are added back. Example: a 400×80 design, a 1-pixel frame and text 110.3
    // high give needed = 111 + 2 = 113, so the hint is 400×113. Text 50 high gives 52, so the
    // design height of 80 is kept.
    QSize sizeHint() const override {
        const QSize design = minimumSize();
        std::unique_ptr<QTextDocument> text(document()->clone());
        text->setTextWidth(design.width() - 2 * frameWidth());
        const int needed = int(std::ceil(text->size().height())) + 2 * frameWidth();
        return design.expandedTo(QSize(0, needed));
    }
};

// An enabled choice is shown bold and a disabled one in normal weight. The widget's own font is
// copied so that its other attributes stay as they are.
void enableChoice(QWidget* choice, bool enable) {
    choice->setEnabled(enable);
    QFont font = choice->font();
    font.setBold(enable);
    choice->setFont(font);
}

} // namespace

frmControllerEvents::~frmControllerEvents() = default;

// The menus are built first so that the menu bar's height is known when fitCanvas runs. The filler
// sits in the corner between the two scroll bars so that SetBackColor can colour that square too.
// Because the canvas is resizable, it grows with the window while its minimum size brings in the
// scroll bars.
frmController::frmController(QWidget* parent) : QMainWindow(parent) {
    setObjectName(kForm);
    setWindowTitle(kForm);
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));

    buildMenus();
    scrCanvas = new QScrollArea(this);
    scrCanvas->setObjectName(QStringLiteral("scrCanvas"));
    scrCanvas->setFrameShape(QFrame::NoFrame);
    scrCanvas->setWidgetResizable(true);
    scrCanvas->setFocusPolicy(Qt::NoFocus);
    scrCanvas->verticalScrollBar()->setObjectName(QStringLiteral("ScrollVert"));
    scrCanvas->horizontalScrollBar()->setObjectName(QStringLiteral("ScrollHoriz"));
    fraFiller = new QWidget;
    fraFiller->setObjectName(QStringLiteral("fraFiller"));
    scrCanvas->setCornerWidget(fraFiller);
    scrCanvas->setWidget(buildCanvas());
    setCentralWidget(scrCanvas);

    fitCanvas();
    // Records the last control in this window that gained focus, leaving out the menu bar and its
    // parts, as the place KeepFocusOnAControl returns to. The connection is kept so that the
    // destructor can cut it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && now != menuBar() && !menuBar()->isAncestorOf(now)) m_lastFocus = now;
    });
}

// The window's size is its canvas's layout, in the fonts at hand.
void frmController::fitCanvas() {
    // The resize happens only when the wanted size differs from the current size. The wanted
    // height adds a small gap (15 design units) and the menu bar's hinted height to the canvas's
    // minimum height.
    const QSize canvas = fraCanvas->minimumSize();
    const QSize wanted(canvas.width(), canvas.height() + Twips::toPixelsY(15) + menuBar()->sizeHint().height());
    if (wanted != size()) resize(wanted);
}

frmController::~frmController() {
    // The window's parts go next, and the focus with them.
    disconnect(m_focusWatch);
    // Form_Unload may already have unhooked and cleared m_hooked; this covers a window destroyed
    // without being closed.
    if (m_hooked) modHookSize().Unhook();
}

void frmController::buildMenus() {
    auto addItem = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* item = menu->addAction(caption);
        item->setObjectName(QLatin1String(name));
        return item;
    };
    // The menu and its action get the same object name, so a lookup by that name finds either one.
    auto addMenu = [this](const char* name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };
    mnuFile = addMenu("mnuFile", QStringLiteral("&File"));
    mnuFileSave = addItem(mnuFile, "mnuFileSave", QStringLiteral("&Save Identity"));
    mnuFileExit = addItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));
    mnuTools = addMenu("mnuTools", QStringLiteral("&Tools"));
    mnuToolsRoot = addItem(mnuTools, "mnuToolsRoot", QStringLiteral("Change &Report Root"));
    mnuToolsYear = addItem(mnuTools, "mnuToolsYear", QStringLiteral("Change &Year"));
    mnuToolsProduct = addItem(mnuTools, "mnuToolsProduct", QStringLiteral("&Edit Product List"));
    mnuToolsUpload = addItem(mnuTools, "mnuToolsUpload", QStringLiteral("&Upload Report"));
    mnuToolsBackcolor = addItem(mnuTools, "mnuToolsBackcolor", QStringLiteral("&Background Color"));
    mnuToolsPrompts = addItem(mnuTools, "mnuToolsPrompts", QStringLiteral("&Show Input Prompts"));
    // Checkable; Form_Load loads its state from the configuration, and its handler writes the
    // state back.
    mnuToolsPrompts->setCheckable(true);
    mnuValidate = addMenu("mnuValidate", QStringLiteral("&Validate"));
    mnuValidateFile = addItem(mnuValidate, "mnuValidateFile", QStringLiteral("&File"));
    mnuValidateFolder = addItem(mnuValidate, "mnuValidateFolder", QStringLiteral("Fol&der"));
    mnuHelp = addMenu("mnuHelp", QStringLiteral("&Help"));
    mnuHelpSubmit = addItem(mnuHelp, "mnuHelpSubmit", QStringLiteral("How to &Submit Files to RUR"));
    mnuHelpGuide = addItem(mnuHelp, "mnuHelpGuide", QStringLiteral("User &Guide"));
    mnuHelpMacros = addItem(mnuHelp, "mnuHelpMacros", QStringLiteral("&Macro Security Setting"));
    mnuHelpGuidelines = addItem(mnuHelp, "mnuHelpGuidelines", QStringLiteral("File &Format Guidelines"));
    mnuAbout = addItem(mnuHelp, "mnuAbout", QStringLiteral("&About"));

    // Some items go through connectGuardedProcedure with a bare handler name and kForm. The others
    // go through connectGuarded with a kLocation-prefixed name.
    const auto procedure = [this](QAction* item, const char* name, std::function<void()> body) {
        connectGuardedProcedure(item, &QAction::triggered, this, QLatin1String(name), kForm, std::move(body));
    };
    const auto guarded = [this](QAction* item, const char* name, std::function<void()> body) {
        connectGuarded(item, &QAction::triggered, this, kLocation + QLatin1String(name), std::move(body));
    };
    procedure(mnuFileSave, "mnuFileSave_Click", [this] { mnuFileSave_Click(); });
    guarded(mnuFileExit, "mnuFileExit_Click", [this] { close(); });
    // This handler updates no label. lblReportPath changes only through
    // mobjReport_PropertyChanged.
    procedure(mnuToolsRoot, "mnuToolsRoot_Click", [this] { RaiseEvent([](auto& e) { e.ChangeReportRoot(); }); });
    guarded(mnuToolsYear, "mnuToolsYear_Click", [this] { RaiseEvent([](auto& e) { e.ChangeYear(); }); });
    procedure(mnuToolsProduct, "mnuToolsProduct_Click", [this] { mnuToolsProduct_Click(); });
    procedure(mnuToolsUpload, "mnuToolsUpload_Click", [this] { mnuToolsUpload_Click(); });
    guarded(mnuToolsBackcolor, "mnuToolsBackcolor_Click", [this] { mnuToolsBackcolor_Click(); });
    guarded(mnuToolsPrompts, "mnuToolsPrompts_Click", [this] {
        // Each choice is written when it is made, not at the end of a
        // run that may never reach its end.
        Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
        settings.setShowPrompt(mnuToolsPrompts->isChecked());
        settings.SaveAllSettings();
    });
    // Validating a file uses the selected form type; validating a folder always passes zfotAll.
    guarded(mnuValidateFile, "mnuValidateFile_Click", [this] {
        qint32 formType = SelectedForm();
        RaiseEvent([&](auto& e) { e.DoValidation(formType); });
    });
    guarded(mnuValidateFolder, "mnuValidateFolder_Click", [this] {
        qint32 formType = Vezedad::zfotAll;
        RaiseEvent([&](auto& e) { e.DoValidation(formType); });
    });
    procedure(mnuHelpSubmit, "mnuHelpSubmit_Click", [this] { ShowHelp(Vezedad::docUploadReport); });
    procedure(mnuHelpGuide, "mnuHelpGuide_Click", [this] {
        // The user guide depends on the option type given to Initialize; any other value opens the
        // home document.
        switch (m_optionType) {
        case Vezedad::kvoOptionA: ShowHelp(Vezedad::docUserGuideA); break;
        case Vezedad::kvoOptionB: ShowHelp(Vezedad::docUserGuideB); break;
        case Vezedad::kvoOptionC: ShowHelp(Vezedad::docUserGuideC); break;
        default: ShowHelp(Vezedad::docHome); break;
        }
    });
    // This uses the same handler name as cmdMacro, so both report their errors under one name.
    procedure(mnuHelpMacros, "ShowMacroInstructions", [this] { ShowHelp(Vezedad::docMacroInstructions); });
    procedure(mnuHelpGuidelines, "mnuHelpGuidelines_Click", [this] { ShowHelp(Vezedad::docAsciiFormat); });
    procedure(mnuAbout, "mnuAbout_Click", [this] { RaiseEvent([](auto& e) { e.ShowAbout(); }); });
    // After its handler, whatever it showed.
    for (QMenu* menu : {mnuFile, mnuTools, mnuValidate, mnuHelp})
        for (QAction* item : menu->actions()) connect(item, &QAction::triggered, this, [this] { FocusAfterCommand(); });
}

QWidget* frmController::buildCanvas() {
    fraCanvas = new QWidget;
    fraCanvas->setObjectName(QStringLiteral("fraCanvas"));

    lblReportPathLabel = new QLabel(QStringLiteral("Current Folder for Report Files:"), fraCanvas);
    lblReportPathLabel->setObjectName(QStringLiteral("lblReportPathLabel"));
    lblReportPath = new QLabel(fraCanvas);
    lblReportPath->setObjectName(QStringLiteral("lblReportPath"));
    lblReportPath->setWordWrap(true);
    lblReportPath->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblReportPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The path label has a fixed size: a long path wraps inside it, and the tooltip carries the
    // whole path.
    lblReportPath->setFixedSize(Twips::toPixels(QSize(5880, 915)));
    // The buddy lets the caption's label stand for the path label.
    lblReportPathLabel->setBuddy(lblReportPath);
    for (QLabel* label : {lblReportPathLabel, lblReportPath}) label->setTextFormat(Qt::PlainText);
    ucIdentityUI = new IdentityUI(fraCanvas);
    ucIdentityUI->setObjectName(QStringLiteral("ucIdentityUI"));
    ucIdentityUI->setMatchFormBackColor(true);

    lblReportYear = new QLabel(fraCanvas);
    lblReportYear->setObjectName(QStringLiteral("lblReportYear"));
    lblReportYear->setTextFormat(Qt::PlainText);
    lblReportYear->setMinimumSize(Twips::toPixels(QSize(3060, 495)));
    // Only this label's palette changes, so only the year text is blue.
    QPalette blue = lblReportYear->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblReportYear->setPalette(blue);
    cmdChangeYear = makeButton(fraCanvas, "cmdChangeYear", QStringLiteral("Change &Year"),
                               QStringLiteral("Change the report year"), 2130, 495);

    fraFormSelect = new QGroupBox(QStringLiteral("Report Forms"), fraCanvas);
    fraFormSelect->setObjectName(QStringLiteral("fraFormSelect"));
    radForm26 = makeFormChoice(fraFormSelect, Vezedad::zfotForm26,
                               QStringLiteral("eForm 2&6:   Applicator/Technician Pesticide Usage"),
                               QStringLiteral("Applicator/Technician Pesticide Annual Report"));
    radForm26A = makeFormChoice(fraFormSelect, Vezedad::zfotForm26A,
                                QStringLiteral("eForm 26A: &List of Applicators and Technicians"),
                                QStringLiteral("List of Commercial Applicators and Technicians"));
    radForm27 = makeFormChoice(fraFormSelect, Vezedad::zfotForm27,
                               QStringLiteral("eForm 2&7:   Pesticide Sales to Private Applicators"),
                               QStringLiteral("Annual Report for Pesticide Sales to Certified Private Applicators"));
    radForm25 =
        makeFormChoice(fraFormSelect, Vezedad::zfotForm25, QStringLiteral("eForm 2&5:   Restricted Pesticide Sales"),
                       QStringLiteral("Annual Report for Restricted Pesticide Sales"));
    // Each button's id is its form type, so checkedId returns the form type directly. Form 26 is
    // checked at the start, so a choice exists before the user picks one.
    radFormTypeGroup = new QButtonGroup(this);
    radFormTypeGroup->addButton(radForm26, Vezedad::zfotForm26);
    radFormTypeGroup->addButton(radForm26A, Vezedad::zfotForm26A);
    radFormTypeGroup->addButton(radForm27, Vezedad::zfotForm27);
    radFormTypeGroup->addButton(radForm25, Vezedad::zfotForm25);
    radForm26->setChecked(true);
    cmdNew = makeButton(fraFormSelect, "cmdNew", QStringLiteral("&Blank Form"),
                        QStringLiteral("Open a blank form of the selected type"), 2145, 490);
    cmdOpen = makeButton(fraFormSelect, "cmdOpen", QStringLiteral("&Existing Form"),
                         QStringLiteral("Open an existing form file of the selected type"), 2145, 490);
    cmdValidate = makeButton(fraFormSelect, "cmdValidate", QStringLiteral("V&alidate File"),
                             QStringLiteral("Validate an existing form file of the selected type"), 2145, 490);
    cmdMacro = makeButton(fraFormSelect, "cmdMacro", QStringLiteral("Help: Enable &Macros"),
                          QStringLiteral("How to set Excel Macro Security"), 2145, 490);
    rtfFormUse = new FormUseText(fraFormSelect);
    rtfFormUse->setObjectName(QStringLiteral("rtfFormUse"));
    // Clicking a link never navigates the text away, and Tab moves on to the next control instead
    // of staying in the text.
    rtfFormUse->setOpenLinks(false);
    rtfFormUse->setTabChangesFocus(true);
    rtfFormUse->setMinimumSize(Twips::toPixels(QSize(8055, 1575)));
    // Else it would be heard by its frame's title, as the frame is. Its
    // inner area, where a click lands, is the same text to a screen reader.
    Vezedad::Ui::SetAccessibleName(*rtfFormUse, QStringLiteral("Reports to Include"));
    Vezedad::Ui::SetAccessibleName(*rtfFormUse->viewport(), QStringLiteral("Reports to Include"));
    ckMultiple = new QCheckBox(
        QStringLiteral("&Optional: Submit separate Form 26 file for each Applicator. (Complete Form 26A first.)"),
        fraFormSelect);
    ckMultiple->setObjectName(QStringLiteral("ckMultiple"));
    ckMultiple->setToolTip(QStringLiteral("This feature is provided for your convenience. ZIDIVO does nor require "
                                          "that you provide individual Form 26 files."));

    auto* choices = new QVBoxLayout;
    // The spacings and margins here are design units converted per axis, so the layout scales with
    // the screen's resolution the same way the sizes do.
    choices->setSpacing(Twips::toPixelsY(135));
    for (QRadioButton* choice : {radForm26, radForm26A, radForm27, radForm25}) choices->addWidget(choice);
    choices->addStretch();
    auto* formButtons = new QVBoxLayout;
    formButtons->setSpacing(Twips::toPixelsY(80));
    formButtons->addWidget(cmdNew);
    formButtons->addWidget(cmdOpen);
    // The macro help and Validate File share one place: an option shows one,
    // and a hidden one takes no room. (Two buttons in one cell of a grid
    // lose the gap above them.)
    formButtons->addWidget(cmdValidate);
    formButtons->addWidget(cmdMacro);
    formButtons->addStretch();
    auto* formTop = new QHBoxLayout;
    formTop->addLayout(choices);
    formTop->addStretch();
    formTop->addLayout(formButtons);
    auto* formSelect = new QVBoxLayout(fraFormSelect);
    formSelect->setContentsMargins(Twips::toPixelsX(120), Twips::toPixelsY(240), Twips::toPixelsX(120),
                                   Twips::toPixelsY(90));
    formSelect->setSpacing(Twips::toPixelsY(105));
    formSelect->addLayout(formTop);
    formSelect->addWidget(rtfFormUse, 1);
    formSelect->addWidget(ckMultiple);
    // The frame is held to its design size, so the text box's stretch fills the room that is left
    // rather than enlarging the frame.
    Twips::keepDesignSize(fraFormSelect, 8355, 4215);

    cmdInstructions =
        makeButton(fraCanvas, "cmdInstructions", QStringLiteral("Show &Instructions"), QString(), 1815, 495);
    cmdValidateFolder =
        makeButton(fraCanvas, "cmdValidateFolder", QStringLiteral("Validate Fol&der"), QString(), 1815, 490);
    cmdUpload = makeButton(fraCanvas, "cmdUpload", QStringLiteral("&Upload Report"), QString(), 1815, 490);
    cmdExit = makeButton(fraCanvas, "cmdExit", QStringLiteral("E&xit"), QString(), 1815, 490);
    lblInstructions = new QLabel(fraCanvas);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions->setTextFormat(Qt::PlainText);
    lblInstructions->setWordWrap(true);
    lblInstructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The maximum width keeps wrapped instructions within the column of the form frame above them.
    lblInstructions->setMaximumWidth(Twips::toPixelsX(8295));
    // The window keeps the instructions' room while they are hidden, so that
    // showing them moves nothing and brings no scroll bar.
    QSizePolicy keepRoom = lblInstructions->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    lblInstructions->setSizePolicy(keepRoom);
    Twips::keepDesignSize(lblInstructions, 8295, 2145);
    lblInstructions->setVisible(false);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(lblReportPathLabel);
    left->addWidget(lblReportPath);
    left->addSpacing(Twips::toPixelsY(165));
    left->addWidget(ucIdentityUI);
    left->addStretch();
    // Both path labels are indented by the same left margin; the caption's minimum height spaces
    // it from the top of the canvas.
    lblReportPathLabel->setMinimumHeight(Twips::toPixelsY(360));
    lblReportPathLabel->setContentsMargins(Twips::toPixelsX(120), 0, 0, 0);
    lblReportPath->setContentsMargins(Twips::toPixelsX(120), 0, 0, 0);

    auto* year = new QGridLayout;
    year->addWidget(lblReportYear, 0, 0, 1, 2);
    year->addWidget(cmdChangeYear, 1, 1, Qt::AlignLeft);
    // Column 0 is an empty indent: the year label spans columns 0 and 1, and Change Year sits in
    // column 1, under the year text and shifted right.
    year->setColumnMinimumWidth(0, Twips::toPixelsX(465));
    year->setColumnStretch(2, 1);
    auto* commands = new QHBoxLayout;
    commands->setSpacing(Twips::toPixelsX(325));
    for (QPushButton* b : {cmdInstructions, cmdValidateFolder, cmdUpload, cmdExit}) commands->addWidget(b);
    commands->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addLayout(year);
    right->addStretch();
    right->addWidget(fraFormSelect);
    right->addSpacing(Twips::toPixelsY(105));
    right->addLayout(commands);
    right->addWidget(lblInstructions);
    right->addStretch();

    auto* canvas = new QHBoxLayout(fraCanvas);
    canvas->setContentsMargins(0, 0, 0, 0);
    canvas->setSpacing(Twips::toPixelsX(300));
    canvas->addLayout(left);
    canvas->addLayout(right);
    canvas->addStretch();
    Twips::keepDesignSize(fraCanvas, 14655, 8415);

    // Tab follows the order the controls were made in: the identity, the
    // year, the form choices and their commands, the commands below.

    auto raiseOpen = [this](bool blnNew) {
        qint32 formType = SelectedForm();
        bool multiple = perApplicator();
        RaiseEvent([&](auto& e) { blnNew ? e.OpenNew(formType, multiple) : e.OpenExisting(formType, multiple); });
    };
    connectGuarded(cmdNew, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdNew_Click"),
                   [raiseOpen] { raiseOpen(true); });
    connectGuarded(cmdOpen, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdOpen_Click"),
                   [raiseOpen] { raiseOpen(false); });
    connectGuarded(cmdValidate, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdValidate_Click"), [this] {
        qint32 formType = SelectedForm();
        RaiseEvent([&](auto& e) { e.DoValidation(formType); });
    });
    connectGuarded(cmdValidateFolder, &QPushButton::clicked, this,
                   kLocation + QStringLiteral("cmdValidateFolder_Click"), [this] {
                       qint32 formType = Vezedad::zfotAll;
                       RaiseEvent([&](auto& e) { e.DoValidation(formType); });
                   });
    connectGuarded(cmdUpload, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdUpload_Click"),
                   [this] { RaiseEvent([](auto& e) { e.Upload(); }); });
    connectGuarded(cmdChangeYear, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdChangeYear_Click"),
                   [this] { RaiseEvent([](auto& e) { e.ChangeYear(); }); });
    connectGuarded(cmdExit, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdExit_Click"),
                   [this] { close(); });
    connectGuarded(cmdInstructions, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdInstructions_Click"),
                   [this] { cmdInstructions_Click(); });
    connectGuardedProcedure(cmdMacro, &QPushButton::clicked, this, QStringLiteral("ShowMacroInstructions"), kForm,
                            [this] { ShowHelp(Vezedad::docMacroInstructions); });
    // findChildren also finds the buttons inside the form frame. Connecting here, after the
    // handlers above, runs the focus step last. After Exit closes the window, KeepFocusOnAControl
    // returns at once because the window is hidden.
    for (QPushButton* button : fraCanvas->findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, [this] { FocusAfterCommand(); });
    // Any change in the identity's status re-evaluates which forms may be chosen, and errors are
    // shown over this window.
    connect(ucIdentityUI, &IdentityUI::IdStatusChanged, this, [this] {
        Vezedad::Ui::GuardShowError(
            kLocation + QStringLiteral("ucIdentityUI_IdStatusChanged"), [this] { UpdateFormChoices(); }, this);
    });
    return fraCanvas;
}

// With no subscriber set, every forwarded command does nothing.
template <class Raise> void frmController::RaiseEvent(Raise raise) {
    if (m_events) raise(*m_events);
}

// Connections from a previous report are removed first, so repeated calls do not stack handlers. A
// null report falls back to the global ZelReport. Form_Load reads the report's year and path, so
// it must follow the assignment. SetBehavior runs last and may throw for an unknown option type.
void frmController::Initialize(Vezedad::ZelReport* robjReport, qint32 vOptionType) {
    m_optionType = vOptionType;
    if (mobjReport) disconnect(mobjReport, nullptr, this, nullptr);
    mobjReport = robjReport ? robjReport : &Vezedad::Globals::ZelReport();
    // The second signal argument is ignored; only the property name chooses what to refresh.
    connect(mobjReport, &Vezedad::ZelReport::PropertyChanged, this, [this](const QString& strName, const QString&) {
        Vezedad::Ui::GuardShowError(
            kLocation + QStringLiteral("mobjReport_PropertyChanged"), [&] { mobjReport_PropertyChanged(strName); },
            this);
    });
    const Vezedad::IdentityPtr identity = mobjReport->Identity();
    if (!m_loaded) Form_Load();
    ucIdentityUI->Initialize(identity);
    SetBehavior();
}

// m_loaded is set before the guarded body runs, so a body that fails is not run again by a later
// Initialize. The title is built from the option name given to Initialize, which is why Form_Load
// waits for Initialize.
void frmController::Form_Load() {
    m_loaded = true;
    Vezedad::Ui::GuardShowError(
        kLocation + QStringLiteral("Form_Load"),
        [this] {
            setWindowTitle(QStringLiteral("OSTDEC Pesticide Reporting - ") +
                           Vezedad::Globals::GetOptionName(m_optionType, true) + QStringLiteral(" Control Center"));
            UpdateUIYear();
            RichText::SetText(*rtfFormUse, modGlobals::GetMessage(kvmFormUse));
            SetBackColor();
            UpdateFormChoices();
            mnuToolsPrompts->setChecked(Vezedad::Globals::Configuration().ShowPrompt());
            // Hooking is skipped once done, so a second call is harmless.
            HookMinimumSize();
        },
        this);
    // The identity was read before the window was made: what there is to
    // tell of that read waits until the user sees the window.
    Vezedad::Ui::OnFirstActivation(*this, [this] {
        Vezedad::Ui::GuardShowError(
            kLocation + QStringLiteral("Form_Activate"), [this] { TellIdentityRead(); }, this);
    });
}

// Without a report nothing is shown. An empty notice also shows nothing, so a clean read raises no
// message.
void frmController::TellIdentityRead() {
    if (!mobjReport) return;
    const QString notice = mobjReport->Identity()->TakeReadNotice();
    if (!notice.isEmpty())
        Vezedad::Ui::MsgBox(notice, Vezedad::Ui::vbExclamation | Vezedad::Ui::vbOKOnly,
                            QStringLiteral("Identity Information"), this);
}

// Option A shows the validation commands, the per-applicator box, the format guidelines and the
// Validate menu. Option B shows the macro help in their place and unchecks the hidden box, so
// perApplicator always reads false under option B. Any other value throws, e.g. "Option Type (7)
// is not a recognized value.", after the identity editor has already been initialised.
void frmController::SetBehavior() {
    QString second;
    bool optionA = true;
    switch (m_optionType) {
    case Vezedad::kvoOptionA: second = modGlobals::GetMessage(kvmControllerInfoNewOpenVal); break;
    case Vezedad::kvoOptionB:
        optionA = false;
        second = modGlobals::GetMessage(kvmControllerInfoNewOpen);
        break;
    default:
        throw Vezedad::ErrorInfo(Vezedad::errInvalidPropertyValue,
                                 QStringLiteral("Option Type (") + QString::number(m_optionType) +
                                     QStringLiteral(") is not a recognized value."),
                                 kLocation + QStringLiteral("SetBehavior"));
    }
    cmdMacro->setVisible(!optionA);
    cmdValidate->setVisible(optionA);
    cmdValidateFolder->setVisible(optionA);
    ckMultiple->setVisible(optionA);
    if (!optionA) ckMultiple->setCheckState(Qt::Unchecked);
    mnuHelpGuidelines->setVisible(optionA);
    mnuHelpMacros->setVisible(!optionA);
    // The prompt toggle is always hidden and the product list is always shown, whatever the option
    // type.
    mnuToolsPrompts->setVisible(false);
    mnuToolsProduct->setVisible(true);
    mnuValidate->menuAction()->setVisible(optionA);
    QString instructions = modGlobals::GetMessage(kvmControllerInfo) + second;
    // The message text carries the two characters backslash and n for a line break; they become
    // real newlines here.
    instructions.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    lblInstructions->setText(instructions);
    // Room for every line of the new text.
    Twips::keepDesignSize(lblInstructions, 8295, 2145);
}

// The label and its tooltip always hold the same path text.
void frmController::UpdateUIReportPath() {
    const QString path = mobjReport->ReportPath();
    lblReportPath->setText(path);
    lblReportPath->setToolTip(path);
}

// The path is refreshed as well, so a year change updates both labels.
void frmController::UpdateUIYear() {
    lblReportYear->setText(QStringLiteral("Report Year ") + QString::number(mobjReport->ReportYear()));
    UpdateUIReportPath();
}

// Names other than the two handled ones return before any notice, so only a folder or year change
// can show the identity message. The message appears only when the window is visible.
void frmController::mobjReport_PropertyChanged(const QString& strName) {
    if (strName == QStringLiteral("ReportRootPath"))
        UpdateUIReportPath();
    else if (strName == QStringLiteral("ReportYear"))
        UpdateUIYear();
    else
        return;
    // A new folder's identity file was read.
    if (isVisible()) TellIdentityRead();
}

void frmController::SetBackColor() {
    // The form choices and the check box take the colour of their frame.
    for (QWidget* w : {static_cast<QWidget*>(this), fraCanvas, fraFiller, static_cast<QWidget*>(fraFormSelect)})
        Vezedad::Ui::SetBackColor(*w);
    // The form-use text takes the text box colour, not the window colour.
    SetTextBoxBackColor(*rtfFormUse);
}

// Form 26 and the per-applicator box need a complete certification id and
// an applicator name, the sales forms a complete permit number. Form 26A is
// open to a business with only its registration number too, as its rules
// and the form-use text say.
void frmController::UpdateFormChoices() {
    // EnableForm26A runs after EnableApplicationForms, so its value decides Form 26A. Example:
    // with only a business registration, application is false, so Form 26 and the box are disabled
    // while Form 26A is enabled.
    const bool application = ucIdentityUI->StatusApplName() && ucIdentityUI->StatusCertId();
    EnableApplicationForms(application);
    EnableForm26A(application || ucIdentityUI->StatusBusReg());
    EnableSalesForms(ucIdentityUI->StatusPermit());
}

void frmController::EnableApplicationForms(bool blnEnable) {
    enableChoice(radForm26, blnEnable);
    enableChoice(radForm26A, blnEnable);
    ckMultiple->setEnabled(blnEnable);
}

void frmController::EnableForm26A(bool blnEnable) { enableChoice(radForm26A, blnEnable); }

void frmController::EnableSalesForms(bool blnEnable) {
    enableChoice(radForm25, blnEnable);
    enableChoice(radForm27, blnEnable);
}

// checkedId is -1 when no button is checked; qMax turns that into 0.
qint32 frmController::SelectedForm() const { return qMax(0, radFormTypeGroup->checkedId()); }

// Only a full check counts; a partial check reads as false.
bool frmController::perApplicator() const { return ckMultiple->checkState() == Qt::Checked; }

void frmController::ShowHelp(qint32 docID) { Vezedad::Globals::Documentation().ShowDoc(docID, m_optionType); }

void frmController::mnuFileSave_Click() { mobjReport->Identity()->Save(); }

void frmController::mnuToolsUpload_Click() {
    RaiseEvent([](auto& e) { e.Upload(); });
}

void frmController::mnuToolsProduct_Click() { modGlobals::EpaList().EditList(); }

// The dialog opens on the current window background. A cancelled dialog returns before anything is
// saved. A chosen colour is saved at once and then painted over this window's parts.
void frmController::mnuToolsBackcolor_Click() {
    Vezedad::ChooseColorArgs args;
    args.Color = Vezedad::Ui::OleFromColor(palette().color(QPalette::Window));
    args.AnyColor = true;
    args.FullOpen = true;
    args.DisableFullOpen = false;
    args.Owner = -1;
    args.Flags = 0;
    if (!Vezedad::Globals::ComDlg().VBChooseColor(args)) return;
    Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
    settings.setBackColor(args.Color);
    settings.SaveAllSettings();
    SetBackColor();
}

void frmController::cmdInstructions_Click() {
    lblInstructions->setVisible(!lblInstructions->isVisible());
    cmdInstructions->setText((lblInstructions->isVisible() ? QStringLiteral("Hide") : QStringLiteral("Show")) +
                             QStringLiteral(" &Instructions"));
}

void frmController::HookMinimumSize() {
    // m_hooked keeps Form_Load and showEvent from hooking twice; Form_Unload clears it.
    if (m_hooked) return;
    modHookSize().Hook(this, 6225, 4860);
    m_hooked = true;
}

void frmController::showEvent(QShowEvent* event) {
    // The canvas needs more room once style and fonts are applied than the
    // guess made before: the first showing opens the window big enough for it
    // rather than with scroll bars. Its parts measure themselves again as
    // their layouts' requests are handled: those still waiting go first, so
    // that none is measured from a size it had before the fonts came.
    if (!m_sizedToCanvas) {
        // The flag is set first, so this measuring runs on the first showing only.
        m_sizedToCanvas = true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        Twips::keepDesignSize(fraCanvas, 14655, 8415);
        fitCanvas();
    }
    // Never larger than the screen it opens on: the canvas scrolls instead.
    Vezedad::Ui::FitToScreen(*this);
    // Shown again after it was closed: the minimum size holds again.
    if (m_rehook) {
        // m_rehook is set only by Form_Unload, so only a window reshown after a close hooks again
        // here.
        m_rehook = false;
        HookMinimumSize();
    }
    QMainWindow::showEvent(event);
}

void frmController::FocusAfterCommand() {
    // The focus is checked at once and again from the event queue; the second check catches an
    // activation that arrives after the command has ended.
    KeepFocusOnAControl();
    // The window system may hand the window its activation only later, and
    // give the focus to what the window last had.
    QMetaObject::invokeMethod(
        this, [this] { KeepFocusOnAControl(); }, Qt::QueuedConnection);
}

void frmController::KeepFocusOnAControl() {
    // Nothing is done while the window is hidden, while a popup or modal window is up, or while
    // another window is active.
    if (!isVisible() || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
    QWidget* active = QApplication::activeWindow();
    if (active && active != this) return;
    QWidget* focus = focusWidget();
    // The menu bar with a title highlighted (after Alt, or Esc out of a
    // menu) is the user's, waiting for the next key: an activation then is
    // the window system's, and must not take the keys back to a box where
    // the letter meant for the menus would land. Only the bare menu bar,
    // left with the keys after a command, rests on nothing.
    const bool onMenuBar = focus && (focus == menuBar() || menuBar()->isAncestorOf(focus));
    const bool onNothing =
        !focus || (onMenuBar && !menuBar()->activeAction()) || !focus->isVisible() || !focus->isEnabled();
    if (onNothing) {
        // The last control recorded by the focus watcher is used only if it is still in this
        // window and is visible and enabled.
        QWidget* target = m_lastFocus;
        if (!(target && target->window() == this && target->isVisible() && target->isEnabled())) {
            // The window's first control in the Tab order.
            target = nullptr;
            // The walk goes round the focus chain and stops when it returns to this window. It
            // takes the first visible, enabled control that accepts Tab focus, other than the menu
            // bar. If none exists, the focus is left alone.
            for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && w != menuBar() &&
                    !menuBar()->isAncestorOf(w)) {
                    target = w;
                    break;
                }
        }
        if (target) target->setFocus(Qt::OtherFocusReason);
    }
    // No activation is asked for here: the window a dialog closes on asks
    // for it once as the dialog goes (Ui::ExecModal). Asked again while the
    // window manager is still handing it over, the window manager takes the
    // keys away and gives them back, and what is typed meanwhile (a menu's
    // Alt key, the letter of its item) is lost or lands elsewhere.
}

bool frmController::event(QEvent* event) {
    // Queued so that the check runs after the activation has finished. The event itself always
    // reaches the base class.
    if (event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(
            this, [this] { KeepFocusOnAControl(); }, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void frmController::closeEvent(QCloseEvent* event) {
    // A close from the window frame counts as the control menu; a call to close(), such as Exit,
    // counts as code. An ignored event keeps the window open.
    if (!Form_QueryUnload(event->spontaneous() ? vbFormControlMenu : vbFormCode)) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

// Runs with every error ignored: the subscriber's failures never keep the
// window. The identity holds what its boxes show, so nothing is checked
// first: the subscriber's question about a missing value is always reached.
bool frmController::Form_QueryUnload(qint16 unloadMode) {
    // These are local copies because the subscriber receives references to them. A nonzero Cancel
    // keeps the window; with no subscriber, the window closes.
    qint16 Cancel = 0;
    qint16 UnloadMode = unloadMode;
    Vezedad::Ui::Guard([&] { RaiseEvent([&](auto& e) { e.QueryUnload(Cancel, UnloadMode); }); },
                       [](const Vezedad::ErrorInfo&) {});
    return Cancel == 0;
}

void frmController::Form_Unload() {
    // m_rehook makes the next showing restore the minimum size hook. Errors from the subscriber's
    // Unloading are ignored, so closing always completes.
    if (m_hooked) {
        modHookSize().Unhook();
        m_hooked = false;
        m_rehook = true;
    }
    Vezedad::Ui::Guard([this] { RaiseEvent([](auto& e) { e.Unloading(); }); }, [](const Vezedad::ErrorInfo&) {});
}

} // namespace ZozedizIZ
