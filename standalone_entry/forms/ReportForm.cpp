/*
 * A report form's window, built from a ReportFormSpec: a scrolling header canvas with the identity
 * boxes, an optional activity switch and an optional product list, then a data-entry grid, a
 * file-name label and the menus. Load creates the grid controller once; until it exists and after
 * Form_Unload resets it, guard runs no handler, so every menu item and grid signal waits for it.
 * Edit either reads a file through GetFile and LoadData, which drive ReportLoader::load and keep
 * the file's stamp, or starts an empty report; then it shows the window modally. Saves pass
 * through WriteToFile, which hands the records to replaceChecked so the old file is replaced only
 * once the new one is whole. Closing goes through closeEvent and Form_QueryUnload, which may ask
 * to save first.
 */
#include "forms/ReportForm.h"

#include "forms/ReportFileIO.h"
#include "grid/CZelFarpoint.h"
#include "grid/GridModel.h"
#include "grid/ReportGrid.h"
#include "modGlobals.h"

#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Text.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/editors/CountySelector.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/FileOperations.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/LeaveCheck.h"
#include "ZozedizIZ/shell/ProgressForm.h"
#include "ZozedizIZ/shell/Twips.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Dazozuvi {

namespace Twips = ZozedizIZ::Twips;

namespace {

// Title of the message box that ValidateTextBox shows when the validator refuses a header box's
// text.
const QString kCheckTitle = QStringLiteral("ZOV zAzeru Data Validation");
const QString kCrLf = QStringLiteral("\r\n");
const QString kPipe = QStringLiteral("|");

// Paints only the Base role of the box's own palette, so its text colour and other roles stay as
// they were; the colour comes in blue-green-red order and colourFromBgr turns it into a QColor.
void setBoxColour(QLineEdit& box, quint32 bgr) {
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, colourFromBgr(bgr));
    box.setPalette(palette);
}

// White for a valid result, pale yellow for a warning, pale pink for any other severity;
// ValidateTextBox and SetHeaderFromFile both use it, so a box reads the same whether it was typed
// into or filled from a file.
quint32 colourOfCheck(const Vezedad::ValidationResult& result) {
    if (result.IsValid()) return CellColour::White;
    return result.Severity() == Vezedad::kvesWarning ? CellColour::PaleYellow : CellColour::PalePink;
}

// Keeps the header's height to its canvas, and to the scroll bar under it
// while the bar is shown.
class ScrollBarWatch : public QObject {
public:
    // Parented to the bar, so the watch is destroyed along with it and needs no owner of its own;
    // the callback hears true on Show and false on Hide.
    ScrollBarWatch(QScrollBar* bar, std::function<void(bool)> changed) : QObject(bar), m_changed(std::move(changed)) {
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) m_changed(true);
        if (event->type() == QEvent::Hide) m_changed(false);
        // The bar still gets its own Show and Hide: the filter only listens.
        return false;
    }

private:
    std::function<void(bool)> m_changed;
};

} // namespace

// ---- modGlobals.ValidateTextBox -----------------------------------------

bool modGlobals::ValidateTextBox(QLineEdit& txt, qint32 fieldId) {
    // Asks the global validator about the box's text. On success the box shows the result's value
    // rather than the typed text, is painted white, and true lets the focus leave; on failure it
    // is painted by severity and the message names the box as owner.
    const Vezedad::ValidationResultPtr result = Vezedad::Globals::Validator().ValidateField(fieldId, txt.text());
    if (result->IsValid()) {
        Vezedad::Ui::ShowWhole(txt, result->Value());
        setBoxColour(txt, CellColour::White);
        return true;
    }
    setBoxColour(txt, colourOfCheck(*result));
    Vezedad::Ui::MsgBox(result->Message(), Vezedad::Ui::vbOKOnly, kCheckTitle, &txt);
    return false;
}

// ---- construction --------------------------------------------------------

ReportForm::ReportForm(ReportFormSpec params, QWidget* parent) : QDialog(parent), m_spec(std::move(params)) {
    // The object name comes from the spec; Location builds handler names from m_spec.name rather
    // than from this object name.
    setObjectName(m_spec.name);
    setWindowTitle(m_spec.caption);
    // A plain window frame with minimise, maximise and close buttons instead of the dialog's
    // default frame.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));

    // Top to bottom: menu bar, header, the red warning (hidden at first), then the data entry,
    // which takes all spare height through its stretch factor of 1.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mnuBar = new QMenuBar(this);
    mnuBar->setObjectName(QStringLiteral("mnuBar"));
    layout->setMenuBar(mnuBar);
    layout->addWidget(buildHeader());
    // The warning label takes its name from the spec, or a default one; plain text, so the spec's
    // lossWarning is shown exactly as written.
    lblWarning = new QLabel(this);
    lblWarning->setObjectName(m_spec.activity.warningLabel.isEmpty() ? QStringLiteral("lblNoActivityWarning")
                                                                     : m_spec.activity.warningLabel);
    lblWarning->setTextFormat(Qt::PlainText);
    lblWarning->setWordWrap(true);
    lblWarning->setContentsMargins(Twips::toPixelsX(120), Twips::toPixelsY(60), Twips::toPixelsX(120),
                                   Twips::toPixelsY(60));
    // Dark red text, so the warning about rows a no-activity report will drop stands out.
    QPalette red = lblWarning->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblWarning->setPalette(red);
    lblWarning->hide();
    layout->addWidget(lblWarning);
    layout->addWidget(buildDataEntry(), 1);
    // Without the data entry the warning stays under the header.
    layout->addStretch(0);
    // Menus and grid connections come after both builders because their lambdas and connect calls
    // reach fpZelForm, fpEpaList, cmdCountyPopup and chkShowRowNumbers, which the builders create.
    buildMenus(mnuBar);
    connectGrid();

    // Every header box checks itself as the focus leaves it.
    for (int i = 0; i < m_headerBoxes.size(); ++i)
        ZozedizIZ::LeaveCheck::Watch(
            m_headerBoxes[i], [this, i] { return headerBoxLeft(i); },
            Location(m_spec.headerBoxes[i].box + QStringLiteral("_Validate")));

    // Form_Activate runs once, on first activation; any error it raises is swallowed by the empty
    // handler, so the window still opens.
    Vezedad::Ui::OnFirstActivation(
        *this, [this] { Vezedad::Ui::Guard([this] { Form_Activate(); }, [](const Vezedad::ErrorInfo&) {}); });

    // Wide enough for the whole header and every column of the grid; the
    // screen it opens on stops it at its edge (ExecModal keeps it there), and
    // the header and the grid scroll sideways inside.
    resize(std::max(fraCanvas->sizeHint().width(), gridWidth()), Twips::toPixelsY(8400));
}

// Every column, the grid's frame and room for its vertical scroll bar (a
// long report brings it, and it must not hide the last column), within the
// data-entry frame's margins.
int ReportForm::gridWidth() const {
    // The total is the layout's left and right margins, the header's full length over every
    // column, twice the grid frame and the vertical scroll bar's hinted width; the constructor
    // compares it with the header canvas's width and keeps the larger.
    const QMargins inset = fraDataEntry->layout()->contentsMargins();
    return inset.left() + fpZelForm->horizontalHeader()->length() + 2 * fpZelForm->frameWidth() +
           fpZelForm->verticalScrollBar()->sizeHint().width() + inset.right();
}

ReportForm::~ReportForm() {
    // LeaveCheck holds each box it watches, so every one is released before the boxes are
    // destroyed with the window.
    for (QLineEdit* box : m_headerBoxes) ZozedizIZ::LeaveCheck::Unwatch(box);
    // A cell editor that closes with the grid reaches no form.
    fpZelForm->disconnect(this);
    // fpEpaList exists only when the spec asks for a product list.
    if (fpEpaList) fpEpaList->disconnect(this);
    // The controller goes before the grid it works on.
    mobjZelFarpoint.reset();
}

// The header is a scroll area around one canvas: sideways scrolling only, no vertical bar, and a
// height fixed to the canvas's hint so it never takes room from the grid.
QWidget* ReportForm::buildHeader() {
    fraHeader = new QScrollArea(this);
    fraHeader->setObjectName(QStringLiteral("fraHeader"));
    fraHeader->setFrameShape(QFrame::NoFrame);
    fraHeader->setWidgetResizable(true);
    fraHeader->setFocusPolicy(Qt::NoFocus);
    fraHeader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fraHeader->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The header's sideways bar; ScrollBarWatch listens to it to grow or shrink the header when it
    // appears or goes.
    QScrollBar* hsbHeader = fraHeader->horizontalScrollBar();
    hsbHeader->setObjectName(QStringLiteral("hsbHeader"));
    // One pixel a step, sixteen a page.
    hsbHeader->setSingleStep(1);
    hsbHeader->setPageStep(16);

    // Created without a parent: setWidget below gives it to the scroll area, which owns it from
    // then on.
    fraCanvas = new QWidget;
    fraCanvas->setObjectName(QStringLiteral("fraCanvas"));
    fraCanvas->setAutoFillBackground(true);
    // Column 0 holds the left-hand stack (year, note, boxes, switch); column 1 holds the product
    // list when there is one.
    auto* canvas = new QGridLayout(fraCanvas);
    canvas->setContentsMargins(Twips::toPixelsX(120), Twips::toPixelsY(60), Twips::toPixelsX(120),
                               Twips::toPixelsY(60));
    canvas->setHorizontalSpacing(Twips::toPixelsX(240));
    canvas->setVerticalSpacing(Twips::toPixelsY(60));

    // The identity boxes, each under its label.
    auto* boxes = m_spec.headerBoxesInRow ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    boxes->setSpacing(Twips::toPixelsY(60));
    // One label above one box for each HeaderBoxSpec, appended in spec order: m_headerBoxes[i]
    // always belongs to m_spec.headerBoxes[i], and headerBoxLeft, HeaderBox, IdBoxes and the rest
    // rely on that pairing.
    for (const HeaderBoxSpec& s : m_spec.headerBoxes) {
        auto* label = new QLabel(s.caption, fraCanvas);
        label->setObjectName(s.label);
        auto* box = new QLineEdit(fraCanvas);
        box->setObjectName(s.box);
        box->setToolTip(s.toolTip);
        // The limit is for typing: a value from a file or the validator is
        // shown whole (Vezedad::Ui::ShowWhole).
        Vezedad::Ui::SetTypingLimit(*box, s.maxLength);
        // The width is fixed in twips, whatever the box's text length.
        box->setFixedWidth(Twips::toPixelsX(s.widthTwips));
        // The label's ampersand key moves the focus to its box.
        label->setBuddy(box);
        auto* pair = new QVBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(label);
        pair->addWidget(box, 0, Qt::AlignLeft);
        boxes->addLayout(pair);
        m_headerBoxes.append(box);
    }
    auto* left = new QVBoxLayout;
    left->setSpacing(Twips::toPixelsY(90));
    // Empty here; Load writes the report year into it.
    lblReportYear = new QLabel(fraCanvas);
    lblReportYear->setObjectName(QStringLiteral("lblReportYear"));
    lblReportYear->setTextFormat(Qt::PlainText);
    QPalette blue = lblReportYear->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblReportYear->setPalette(blue);
    QFont yearFont = lblReportYear->font();
    yearFont.setBold(true);
    // Bold and one fifth larger than the label's font.
    yearFont.setPointSizeF(yearFont.pointSizeF() * 1.2);
    lblReportYear->setFont(yearFont);
    left->addWidget(lblReportYear);
    // The note appears only when the spec names one, with a minimum width so word wrapping does
    // not shrink it into a narrow column.
    if (!m_spec.headerNote.isEmpty()) {
        auto* note = new QLabel(m_spec.headerNoteText, fraCanvas);
        note->setObjectName(m_spec.headerNote);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setMinimumWidth(Twips::toPixelsX(4000));
        left->addWidget(note);
    }
    left->addLayout(boxes);

    // The no-activity switch takes one of three forms: option buttons, a check box, or none at
    // all. State 0 always means no activity and any other state means activity.
    const NoActivitySpec& activity = m_spec.activity;
    if (activity.kind == NoActivitySpec::Options) {
        fraActivity = new QGroupBox(activity.frameCaption, fraCanvas);
        fraActivity->setObjectName(activity.frame);
        auto* options = new QVBoxLayout(fraActivity);
        // Each option's id in the group is its index among the captions, so the id is the activity
        // state that m_activity holds.
        m_options = new QButtonGroup(this);
        m_options->setObjectName(activity.control);
        for (int i = 0; i < activity.captions.size(); ++i) {
            auto* option = new QRadioButton(activity.captions[i], fraActivity);
            option->setObjectName(activity.control + QStringLiteral("(%1)").arg(i));
            m_options->addButton(option, i);
            options->addWidget(option);
        }
        left->addWidget(fraActivity);
        // idToggled fires for the option turned off as well as for the one turned on; only the
        // newly checked id that differs from m_activity reaches activityClicked, so the change is
        // handled once.
        connect(m_options, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
            if (!checked || id == m_activity) return;
            guard(m_spec.activity.control + QStringLiteral("_Click"), [this, id] { activityClicked(id); });
        });
    } else if (activity.kind == NoActivitySpec::CheckBox) {
        // Checked means no activity: checked maps to state 0 and unchecked to state 1.
        chkNoActivity = new QCheckBox(activity.captions.value(0), fraCanvas);
        chkNoActivity->setObjectName(activity.control);
        left->addWidget(chkNoActivity);
        connect(chkNoActivity, &QCheckBox::toggled, this, [this](bool checked) {
            // A toggle that lands on the state already held (for example one made by setActivity)
            // is ignored.
            if ((checked ? 0 : 1) == m_activity) return;
            guard(m_spec.activity.control + QStringLiteral("_Click"),
                  [this, checked] { activityClicked(checked ? 0 : 1); });
        });
    }
    left->addStretch();
    canvas->addLayout(left, 0, 0);

    // The product list is a read-only two-column grid with an Edit button; a click or Enter in it
    // fills the active report row (see connectGrid).
    if (m_spec.productList) {
        auto* lblEpaList = new QLabel(QStringLiteral("EPA Reg. Number &List"), fraCanvas);
        lblEpaList->setObjectName(QStringLiteral("lblEpaList"));
        fpEpaList = new ReportGrid(fraCanvas);
        fpEpaList->setObjectName(QStringLiteral("fpEpaList"));
        Vezedad::Ui::SetAccessibleName(*fpEpaList, QStringLiteral("EPA Reg. Number List"));
        // Width is counted in characters: 17 for the number and 30 for the name.
        fpEpaList->setColumns({GridColumn{QStringLiteral("EPA Number"), 17, CellType::text()},
                               GridColumn{QStringLiteral("Product Name"), 30, CellType::text()}});
        fpEpaList->setReadOnly(true);
        fpEpaList->setRowHeadersVisible(false);
        // At least fifty characters wide, so both columns fit without scrolling.
        fpEpaList->setMinimumSize(fpEpaList->widthForCharacters(50), Twips::toPixelsY(1200));
        lblEpaList->setBuddy(fpEpaList);
        cmdEPAEditList = new QPushButton(QStringLiteral("E&dit"), fraCanvas);
        cmdEPAEditList->setObjectName(QStringLiteral("cmdEPAEditList"));
        cmdEPAEditList->setToolTip(QStringLiteral("Edit/Add to EPA List"));
        // "Edit" alone is what a screen reader already calls the Edit menu.
        Vezedad::Ui::SetAccessibleName(*cmdEPAEditList, QStringLiteral("Edit EPA List"));
        cmdEPAEditList->setAutoDefault(false);
        auto* listTop = new QHBoxLayout;
        listTop->addWidget(lblEpaList);
        listTop->addStretch();
        listTop->addWidget(cmdEPAEditList);
        auto* right = new QVBoxLayout;
        right->setSpacing(Twips::toPixelsY(30));
        right->addLayout(listTop);
        right->addWidget(fpEpaList, 1);
        canvas->addLayout(right, 0, 1);
        canvas->setColumnStretch(1, 1);
    } else {
        canvas->setColumnStretch(0, 1);
    }
    fraHeader->setWidget(fraCanvas);
    // The header's height matches the canvas; headerScrollBarShown adds the bar's height while the
    // bar is visible.
    fraHeader->setFixedHeight(fraCanvas->sizeHint().height());
    // The watch is owned by the bar (see ScrollBarWatch), so it needs no pointer kept here.
    new ScrollBarWatch(hsbHeader, [this](bool shown) { headerScrollBarShown(shown); });
    return fraHeader;
}

void ReportForm::headerScrollBarShown(bool shown) {
    // The canvas keeps its height; the bar takes its own room below it.
    const int bar = shown ? fraHeader->horizontalScrollBar()->sizeHint().height() : 0;
    fraHeader->setFixedHeight(fraCanvas->sizeHint().height() + bar);
    // With the bar gone nothing could scroll the canvas back, so it returns to its left edge.
    if (!shown) fraHeader->horizontalScrollBar()->setValue(0);
}

// The data-entry frame: the row-number switch and, for a county column, the selector's status
// button, then the grid over the file-name label.
QWidget* ReportForm::buildDataEntry() {
    fraDataEntry = new QWidget(this);
    fraDataEntry->setObjectName(QStringLiteral("fraDataEntry"));
    fraDataEntry->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(fraDataEntry);
    const int inset = Twips::toPixelsX(60);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(Twips::toPixelsY(60));

    chkShowRowNumbers = new QCheckBox(QStringLiteral("Show &Row Numbers"), fraDataEntry);
    chkShowRowNumbers->setObjectName(QStringLiteral("chkShowRowNumbers"));
    auto* top = new QHBoxLayout;
    top->addWidget(chkShowRowNumbers);
    // countyColumn is a 1-based grid column; 0 or less means the form has none, and then neither
    // the button nor the county handling exists.
    if (m_spec.countyColumn > 0) {
        cmdCountyPopup = new QPushButton(fraDataEntry);
        cmdCountyPopup->setObjectName(QStringLiteral("cmdCountyPopup"));
        cmdCountyPopup->setAutoDefault(false);
        cmdCountyPopup->setToolTip(QStringLiteral("This status area indicates the current state of the county code "
                                                  "entry method. Click help for more info."));
        top->addSpacing(Twips::toPixelsX(240));
        top->addWidget(cmdCountyPopup);
    }
    top->addStretch();
    layout->addLayout(top);

    fpZelForm = new ReportGrid(fraDataEntry);
    fpZelForm->setObjectName(QStringLiteral("fpZelForm"));
    Vezedad::Ui::SetAccessibleName(*fpZelForm,
                                   Vezedad::Globals::GetFormName(m_spec.formType, true) + QStringLiteral(" Report"));
    // A column is at least as wide as its name.
    QList<GridColumn> columns = m_spec.columns;
    // For example a column named "County" (6 characters) given 4 in the spec becomes 7 characters
    // wide.
    for (GridColumn& column : columns) column.widthChars = std::max(column.widthChars, column.header.size() + 1.0);
    fpZelForm->setColumns(columns);
    if (!m_spec.upperHeaders.isEmpty()) fpZelForm->setUpperHeaders(m_spec.upperHeaders);
    // Row numbers stay hidden until chkShowRowNumbers is checked.
    fpZelForm->setRowHeadersVisible(false);
    layout->addWidget(fpZelForm, 1);

    // Same text as ShowFileName writes for a report without a path.
    lblFileName = new QLabel(QStringLiteral("{not saved}"), fraDataEntry);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setTextFormat(Qt::PlainText);
    layout->addWidget(lblFileName);
    return fraDataEntry;
}

// Each item runs its body through guard under the handler's name, so an error is reported with
// that procedure's Location and nothing runs before Load has created the controller.
QAction* ReportForm::addItem(QMenu* menu, const QString& name, const QString& caption, const char* handler,
                             std::function<void()> body) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    const QString location = QLatin1String(handler);
    connect(item, &QAction::triggered, this, [this, location, body] { guard(location, body); });
    return item;
}

void ReportForm::buildMenus(QMenuBar* bar) {
    // The name goes on the menu's action too, so a menu can be found by either; activityClicked
    // enables and disables the Edit menu through that action.
    auto addMenu = [bar](const QString& name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        return menu;
    };
    mnuFile = addMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"));
    // The focused header box is checked first (HeaderKept), then the controller's pre-save check
    // must answer Save; SaveFile turns a path at which no file stands into Save As.
    addItem(mnuFile, QStringLiteral("mnuFileSave"), QStringLiteral("&Save"), "mnuFileSave_Click", [this] {
        if (HeaderKept() && AskToSave(false) == CZelFarpoint::Save) SaveFile(m_path);
    });
    addItem(mnuFile, QStringLiteral("mnuFileSaveas"), QStringLiteral("Save &As..."), "mnuFileSaveas_Click", [this] {
        if (HeaderKept() && AskToSave(false) == CZelFarpoint::Save) SaveFileAs();
    });
    addItem(mnuFile, QStringLiteral("mnuFilePrint"), QStringLiteral("&Print"), "mnuFilePrint_Click",
            [this] { mnuFilePrint_Click(); });
    mnuFilePrintSelection =
        addItem(mnuFile, QStringLiteral("mnuFilePrintSelection"), QStringLiteral("Print S&election"),
                "mnuFilePrintSelection_Click", [this] { mnuFilePrintSelection_Click(); });
    // Close goes through close(), so closeEvent's save question applies just as it does for the
    // close box.
    addItem(mnuFile, QStringLiteral("mnuExit"), QStringLiteral("&Close"), "mnuExit_Click", [this] { close(); });
    // Print Selection is enabled or disabled each time the File menu is about to open
    // (mnuFile_Click).
    connect(mnuFile, &QMenu::aboutToShow, this,
            [this] { guard(QStringLiteral("mnuFile_Click"), [this] { mnuFile_Click(); }); });

    // The grid menu is captioned Edit; right-clicking the grid pops it up too
    // (fpZelForm_RightClick).
    mnuGrid = addMenu(QStringLiteral("mnuGrid"), QStringLiteral("&Edit"));
    addItem(mnuGrid, QStringLiteral("mnuGridCut"), QStringLiteral("Cu&t"), "mnuGridCut_Click",
            [this] { mnuGridCut_Click(); });
    addItem(mnuGrid, QStringLiteral("mnuGridCopy"), QStringLiteral("&Copy"), "mnuGridCopy_Click",
            [this] { mnuGridCopy_Click(); });
    addItem(mnuGrid, QStringLiteral("mnuGridPasteOverwrite"), QStringLiteral("&Paste"), "mnuGridPasteOverwrite_Click",
            [this] { mobjZelFarpoint->PasteOverwrite(); });
    addItem(mnuGrid, QStringLiteral("mnuGridPasteInsert"), QStringLiteral("&Insert"), "mnuGridPasteInsert_Click",
            [this] { mobjZelFarpoint->PasteInsert(); });
    addItem(mnuGrid, QStringLiteral("mnuGridInsert"), QStringLiteral("Insert &Rows"), "mnuGridInsert_Click",
            [this] { mobjZelFarpoint->InsertRows(); });
    addItem(mnuGrid, QStringLiteral("mnuGridDelete"), QStringLiteral("&Delete Rows"), "mnuGridDelete_Click",
            [this] { mnuGridDelete_Click(); });
    // Duplicate Rows exists only for forms whose spec allows it.
    if (m_spec.duplicateRows)
        addItem(mnuGrid, QStringLiteral("mnuGridDuplicate"), QStringLiteral("D&uplicate Rows"),
                "mnuGridDuplicate_Click", [this] { mnuGridDuplicate_Click(); });

    if (m_spec.productList) {
        mnuProducts = addMenu(QStringLiteral("mnuProducts"), QStringLiteral("&Product List"));
        addItem(mnuProducts, QStringLiteral("mnuProductsEdit"), QStringLiteral("&Edit List"), "mnuProductsEdit_Click",
                [this] { EditProductList(); });
        // Picking from the list means moving the focus into it; Enter or a click there then
        // applies the row.
        mnuProductsPick = addItem(mnuProducts, QStringLiteral("mnuProductsPick"), QStringLiteral("Pick from &List"),
                                  "mnuProductsPick_Click", [this] { fpEpaList->setFocus(Qt::ShortcutFocusReason); });
        // The Pick item follows the list's enabled state, which activityClicked switches off for a
        // report without activity.
        connect(mnuProducts, &QMenu::aboutToShow, this, [this] {
            guard(QStringLiteral("mnuProducts_Click"), [this] { mnuProductsPick->setEnabled(fpEpaList->isEnabled()); });
        });
    }

    // Validate is an action right on the menu bar, not a menu: it runs the whole-form check and
    // hands its result to the controller's feedback.
    mnuValidate = bar->addAction(QStringLiteral("&Validate"));
    mnuValidate->setObjectName(QStringLiteral("mnuValidate"));
    connect(mnuValidate, &QAction::triggered, this, [this] {
        guard(QStringLiteral("mnuValidate_Click"), [this] { mobjZelFarpoint->ValidationFeedback(ValidateForm()); });
    });

    // One Help item per page in the spec, each opening its document by id; no Help menu at all
    // when the spec lists none.
    if (!m_spec.help.isEmpty()) {
        QMenu* mnuHelp = addMenu(QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
        for (const HelpPageSpec& page : m_spec.help) {
            // The document id is copied into the lambda, so each item keeps its own page after the
            // loop moves on.
            const qint32 doc = page.docId;
            QAction* item = mnuHelp->addAction(page.caption);
            item->setObjectName(page.item);
            const QString location = page.item + QStringLiteral("_Click");
            connect(item, &QAction::triggered, this, [this, location, doc] {
                guard(location, [doc] { Vezedad::Globals::Documentation().ShowDoc(doc, Vezedad::kvoOptionA); });
            });
        }
    }
}

// Forwards every grid signal to its handler inside guard. Reference parameters such as cancel,
// keyCode and the tip fields are written by the handler through the references, which is how the
// grid hears its answers.
void ReportForm::connectGrid() {
    ReportGrid* grid = fpZelForm;
    connect(grid, &ReportGrid::editStarting, this, [this](int col, int row, bool& cancel) {
        guard(QStringLiteral("fpZelForm_EditModeStarting"), [&] { fpZelForm_BeforeEdit(col, row, cancel); });
    });
    connect(grid, &ReportGrid::editMode, this, [this](int col, int row, int mode, bool changed) {
        guard(QStringLiteral("fpZelForm_EditMode"), [&] { fpZelForm_EditMode(col, row, mode, changed); });
    });
    connect(grid, &ReportGrid::leaveCell, this, [this](int col, int row, int newCol, int newRow, bool& cancel) {
        guard(QStringLiteral("fpZelForm_LeaveCell"), [&] { fpZelForm_LeaveCell(col, row, newCol, newRow, cancel); });
    });
    connect(grid, &ReportGrid::advance, this,
            [this](bool forward) { guard(QStringLiteral("fpZelForm_Advance"), [&] { fpZelForm_Advance(forward); }); });
    connect(grid, &ReportGrid::keyDown, this, [this](int& keyCode, int shift) {
        guard(QStringLiteral("fpZelForm_KeyDown"), [&] { fpZelForm_KeyDown(keyCode, shift); });
    });
    connect(grid, &ReportGrid::rightClick, this, [this](int clickType, int col, int row, const QPoint& at) {
        guard(QStringLiteral("fpZelForm_RightClick"), [&] { fpZelForm_RightClick(clickType, col, row, at); });
    });
    connect(grid, &ReportGrid::textTipFetch, this,
            [this](int col, int row, int& multiLine, int& tipWidth, QString& tipText, bool& showTip) {
                guard(QStringLiteral("fpZelForm_TextTipFetch"),
                      [&] { fpZelForm_TextTipFetch(col, row, multiLine, tipWidth, tipText, showTip); });
            });
    connect(chkShowRowNumbers, &QCheckBox::toggled, this, [this](bool checked) {
        guard(QStringLiteral("chkShowRowNumbers_Click"), [&] { fpZelForm->setRowHeadersVisible(checked); });
    });
    if (fpEpaList) {
        // A row of 0 or below is ignored; any other clicked row of the list fills the active
        // report row.
        connect(fpEpaList, &ReportGrid::click, this, [this](int, int row) {
            guard(QStringLiteral("fpEpaList_Click"), [&] {
                if (row > 0) ApplySelectedProduct(row);
            });
        });
        // Enter (carriage return, 13) applies the list's active row and is zeroed so the list does
        // nothing more with it; other keys pass through untouched.
        connect(fpEpaList, &ReportGrid::keyPress, this, [this](int& keyAscii) {
            guard(QStringLiteral("fpEpaList_KeyPress"), [&] {
                if (keyAscii != 13) return;
                keyAscii = 0;
                if (fpEpaList->activeRow() > 0) ApplySelectedProduct(fpEpaList->activeRow());
            });
        });
        connect(cmdEPAEditList, &QPushButton::clicked, this,
                [this] { guard(QStringLiteral("cmdEPAEditList_Click"), [this] { EditProductList(); }); });
    }
    // Setup lets the user change how county codes are entered; a change comes back through
    // BehaviorChanged, which rewrites the button text.
    if (cmdCountyPopup)
        connect(cmdCountyPopup, &QPushButton::clicked, this, [this] {
            guard(QStringLiteral("cmdCountyPopup_Click"), [this] {
                if (mobjCountySelect) mobjCountySelect->Setup();
            });
        });
}

// Every handler of the window passes through here, so before Load and after Form_Unload all of
// them are silently skipped.
void ReportForm::guard(const QString& handler, const std::function<void()>& body) {
    // Before the window loads and once it has unloaded there is no report to
    // work on.
    if (!mobjZelFarpoint) return;
    Vezedad::Ui::GuardShowError(Location(handler), body, this);
}

// For example a spec named "frmX" and procedure "Form_Load" give "Dazozuvi::frmX.Form_Load".
QString ReportForm::Location(const QString& procedure) const {
    return QStringLiteral("Dazozuvi::") + m_spec.name + QLatin1Char('.') + procedure;
}

// ---- window load, activation, colours ------------------------------------

void ReportForm::Load() {
    // Runs once: the flag is set before the work, so a failure inside it is not tried again on a
    // later call.
    if (m_loaded) return;
    m_loaded = true;
    Vezedad::trapArrow(Location(QStringLiteral("Form_Load")), [this] {
        SetBackColor();
        // From here on guard lets handlers run; every grid operation goes through this controller,
        // which works on fpZelForm.
        mobjZelFarpoint = modGlobals::New_CZelFarpoint(m_spec.formType, *fpZelForm);
        // The controller asks the form, per cell, which field id applies and whether to check it;
        // an exception from the answer leaves the out values as the controller passed them.
        mobjZelFarpoint->setValidatingAnswer(
            [this](qint32 row, qint32 col, QStringView value, bool& check, qint32& field, bool& result) {
                // A column the form cannot answer for is left as it came.
                try {
                    AnswerValidating(row, col, value, check, field, result);
                } catch (...) {
                }
            },
            AnswersByColumn());
        if (m_spec.countyColumn > 0) {
            // The county selector exists only for a form with a county column; its behaviour is
            // shown on cmdCountyPopup now and again on every change.
            mobjCountySelect = std::make_unique<ZozedizIZ::CountySelector>();
            connect(mobjCountySelect.get(), &ZozedizIZ::CountySelector::BehaviorChanged, this, [this] {
                guard(QStringLiteral("mobjCountySelect_BehaviorChanged"), [this] { showCountyBehaviour(); });
            });
            showCountyBehaviour();
        }
        lblReportYear->setText(QStringLiteral("Report Year ") +
                               QString::number(Vezedad::Globals::ZelReport().ReportYear()));
        // With option buttons either the no-activity option is set through setActivity, which
        // reaches activityClicked by the toggle signal, or the button of the current m_activity is
        // checked with signals blocked, so activityClicked does not run and mark the report dirty.
        if (m_spec.activity.kind == NoActivitySpec::Options) {
            if (m_spec.activity.startsWithoutActivity) {
                setActivity(0);
            } else {
                const QSignalBlocker quiet(m_options);
                m_options->button(m_activity)->setChecked(true);
            }
        } else if (m_spec.activity.kind == NoActivitySpec::CheckBox && m_spec.activity.startsWithoutActivity) {
            // The check box starts unchecked; it is only set here when the spec starts the report
            // without activity.
            setActivity(0);
        }
        if (fpEpaList) mobjZelFarpoint->FillEPAListBox(*fpEpaList);
        // The hook gets the spec's minimum window size in twips.
        m_hook.Hook(this, m_spec.minWidthTwips, m_spec.minHeightTwips);
    });
}

void ReportForm::SetBackColor() {
    // The setting, or the system's button face when it cannot be read. The
    // option buttons and check boxes draw no background of their own: they
    // show their frame's.
    QList<QWidget*> widgets{this, fraCanvas, fraDataEntry, fraHeader->viewport()};
    // fraActivity exists only with option buttons.
    if (fraActivity) widgets << fraActivity;
    for (QWidget* w : widgets) Vezedad::Ui::SetBackColor(*w);
}

// The focus goes to the grid when rows can be typed; otherwise to the switch, so the user sees
// first that the report has no activity.
void ReportForm::Form_Activate() {
    if (HasActivity() || m_spec.activity.kind == NoActivitySpec::None) {
        fpZelForm->setFocus(Qt::ActiveWindowFocusReason);
    } else if (m_options) {
        m_options->button(0)->setFocus(Qt::ActiveWindowFocusReason);
    } else if (chkNoActivity) {
        chkNoActivity->setFocus(Qt::ActiveWindowFocusReason);
    }
}

// ---- Edit ----------------------------------------------------------------

void ReportForm::Edit(bool& Cancel, const Vezedad::IdentityPtr& objIdentity, const QString& strFile) {
    // Load first: the controller and widgets it sets up are needed by both the file and the
    // new-report path.
    Load();
    // The form works on its own clone of the identity, the given one or the global report's, never
    // on the source itself.
    m_identity = (objIdentity ? objIdentity : Vezedad::Globals::ZelReport().Identity())->Clone();
    bool enableHeader = false;
    bool loaded = false;
    // Cancel is true when the file could not be read or its first line was refused; an absent file
    // starts an empty report whose header comes from the clone, editable only when no identity was
    // passed in.
    if (Vezedad::Globals::FSO().FileExists(strFile)) {
        Cancel = !GetFile(strFile);
        loaded = true;
    } else {
        StartNewReport();
        HeaderFromClone();
        enableHeader = !objIdentity;
    }
    if (Cancel) {
        // A cancelled edit never shows the window; only the size hook set up by Load is undone.
        m_hook.Unhook();
        return;
    }
    // The path is kept even for a file that does not exist yet, so Save goes to SaveFile, which
    // then opens Save As.
    m_path = strFile;
    ShowFileName();
    // Boxes not filled from the file show the clone's value; every box is locked except for a new
    // report started without an identity.
    for (int i = 0; i < m_headerBoxes.size(); ++i) {
        if (!m_spec.headerBoxes[i].fromFile)
            Vezedad::Ui::ShowWhole(*m_headerBoxes[i], m_identity->GetPropertyValue(m_spec.headerBoxes[i].fieldId));
        m_headerBoxes[i]->setEnabled(enableHeader);
    }
    // The verdict on a loaded file comes before its window.
    if (loaded && m_spec.feedbackAfterLoad) mobjZelFarpoint->ValidationFeedback(ValidateForm());
    // The modal loop runs until closeEvent calls done.
    Vezedad::Ui::ExecModal(*this);
}

// A new report is SpareRows empty rows.
void ReportForm::StartNewReport() { fpZelForm->setRowCount(SpareRows); }

qint32 ReportForm::ValidateForm() {
    return Vezedad::trapArrow(Location(QStringLiteral("ValidateForm")), [this] {
        Vezedad::Ui::Hourglass hourglass(this);
        // The check is told whether the report is a no-activity one, that is a switch exists and
        // is off.
        return mobjZelFarpoint->ValidateForm(!HasActivity() && m_spec.activity.kind != NoActivitySpec::None);
    });
}

// False before Load and after Form_Unload, when no controller exists.
bool ReportForm::IsDirty() const { return mobjZelFarpoint && mobjZelFarpoint->IsDirty(); }

// Returns the box showing fieldId, or nullptr when no header box shows that field.
QLineEdit* ReportForm::HeaderBox(qint32 fieldId) const {
    for (int i = 0; i < m_headerBoxes.size(); ++i)
        if (m_spec.headerBoxes[i].fieldId == fieldId) return m_headerBoxes[i];
    return nullptr;
}

Vezedad::Identity& ReportForm::Clone() const {
    // Raises an object-not-set runtime error before Edit has set the clone and after Form_Unload
    // has reset it.
    if (!m_identity) Vezedad::raiseRuntimeError(Vezedad::rtObjectNotSet, Location(QStringLiteral("Identity")));
    return *m_identity;
}

// ---- the no-activity switch -----------------------------------------------

void ReportForm::setHasActivity(bool value) { setActivity(value ? 1 : 0); }

// Changes only the widget: the widget's signal then reaches activityClicked, and only when the new
// state differs from m_activity. A state with no option button changes nothing.
void ReportForm::setActivity(int state) {
    // The switch belongs to a loaded window.
    Load();
    if (m_options) {
        if (QAbstractButton* option = m_options->button(state)) option->setChecked(true);
    } else if (chkNoActivity) {
        chkNoActivity->setChecked(state == 0);
    }
}

// Switches the window between a report with rows (state other than 0) and one without: the data
// entry, the Edit menu, Validate and the product list follow the state, and the report becomes
// dirty.
void ReportForm::activityClicked(int state) {
    m_activity = state;
    const bool active = state != 0;
    fraDataEntry->setVisible(active);
    mnuGrid->menuAction()->setEnabled(active);
    mnuValidate->setEnabled(active);
    if (fpEpaList) fpEpaList->setEnabled(active);
    if (active) {
        lblWarning->hide();
    } else if (fpZelForm->lastDataRow() >= 1) {
        lblWarning->setText(m_spec.activity.lossWarning);
        lblWarning->show();
    }
    // The controller can be absent while the switch is set before Load has created it.
    if (mobjZelFarpoint) mobjZelFarpoint->setIsDirty(true);
}

// Shown when typing or entering the county column is tried in a report without activity.
void ReportForm::WarnNoActivityChecked() {
    Vezedad::Ui::MsgBox(m_spec.activity.editRefusal, Vezedad::Ui::vbOKOnly, ZozedizIZ::Globals::StdErrHeader(), this);
}

// False, with the spec's no-activity subtitle, for a report whose switch says no activity;
// otherwise true, with an empty subtitle or, when the spec asks, the chosen option's caption.
bool ReportForm::subtitleFor(QString& subtitle) const {
    if (!HasActivity() && m_spec.activity.kind != NoActivitySpec::None) {
        subtitle = m_spec.activity.noActivitySubtitle;
        return false;
    }
    subtitle.clear();
    if (m_spec.activity.subtitleFromOption && m_options)
        if (QAbstractButton* option = m_options->button(m_activity))
            // The caption without the mark of its Alt key.
            subtitle = QString(option->text()).remove(QLatin1Char('&'));
    return true;
}

// ---- header boxes ---------------------------------------------------------

bool ReportForm::headerBoxLeft(int index) {
    // Without an identity (before Edit) the focus may always leave.
    if (!m_identity) return true;
    const HeaderBoxSpec& s = m_spec.headerBoxes[index];
    QLineEdit* box = m_headerBoxes[index];
    bool kept = true;
    auto body = [&] {
        // A box whose text equals the clone's value needs no check and changes nothing.
        if (box->text() == m_identity->GetPropertyValue(s.fieldId)) return;
        // A checked box must pass the validator before the clone takes its text; a refusal keeps
        // the focus in the box, and an accepted change marks the report dirty.
        if (s.checked) {
            // An unchanged id is not checked again.
            if (!modGlobals::ValidateTextBox(*box, s.fieldId)) {
                kept = false;
                return;
            }
            m_identity->SetPropertyValue(s.fieldId, box->text());
            mobjZelFarpoint->setIsDirty(true);
        } else {
            // The identity checks a name itself; a refused one is shown and
            // the focus moves on.
            m_identity->SetPropertyValue(s.fieldId, box->text());
        }
    };
    const QString procedure = s.box + QStringLiteral("_Validate");
    // An error from the identity is shown in the spec's chosen style; a checked box then keeps the
    // focus, an unchecked one lets it go.
    Vezedad::Ui::Guard(body, [&](const Vezedad::ErrorInfo& error) {
        if (m_spec.headerErrorsByProcedure)
            Vezedad::Ui::ShowProcedureError(error, procedure, Vezedad::Ui::OwnerKind::Form, m_spec.name, this);
        else
            Vezedad::Ui::ShowError(error, Location(procedure), this);
        kept = !s.checked;
    });
    return kept;
}

// Runs the leave check of whichever watched box holds the focus, so a half-typed id is checked
// before a save uses it.
bool ReportForm::HeaderKept() { return ZozedizIZ::LeaveCheck::ValidateFocused(this); }

// Fills only the boxes that normally come from the file, with the clone's values, for a new report
// or a file that gave no header.
void ReportForm::HeaderFromClone() {
    for (int i = 0; i < m_headerBoxes.size(); ++i)
        if (m_spec.headerBoxes[i].fromFile)
            Vezedad::Ui::ShowWhole(*m_headerBoxes[i], Clone().GetPropertyValue(m_spec.headerBoxes[i].fieldId));
}

// Indexes of the header boxes written into each record, in spec order; LoadData pairs the loader's
// otherIds with them by position.
QList<int> ReportForm::IdBoxes() const {
    QList<int> ids;
    for (int i = 0; i < m_spec.headerBoxes.size(); ++i)
        if (m_spec.headerBoxes[i].inFile) ids << i;
    return ids;
}

// The texts of those boxes, in the same order: what the loader gets back from the header hook and
// what a save writes.
QStringList ReportForm::IdsWritten() const {
    QStringList ids;
    for (int i : IdBoxes()) ids << m_headerBoxes[i]->text();
    return ids;
}

// For example "&County Code" gives "County Code": the Alt mark is not part of the name.
QString ReportForm::BoxCaption(int index) const {
    QString caption = m_spec.headerBoxes[index].caption;
    caption.remove(QLatin1Char('&'));
    return caption;
}

// The box shows the file's value even when the clone refuses it; a box the spec marks as checked
// is also coloured by the validator's verdict on that value.
void ReportForm::SetHeaderFromFile(qint32 fieldId, const QString& value) {
    QLineEdit* box = HeaderBox(fieldId);
    if (box) Vezedad::Ui::ShowWhole(*box, value);
    try {
        Clone().SetPropertyValue(fieldId, value);
    } catch (const Vezedad::ErrorInfo&) {
        // The clone keeps the value it had.
    }
    for (const HeaderBoxSpec& s : m_spec.headerBoxes)
        if (s.fieldId == fieldId && s.checked && box)
            setBoxColour(*box, colourOfCheck(*Vezedad::Globals::Validator().ValidateField(fieldId, value)));
}

// An empty string for an index past the end, so a short record reads as blanks.
QString ReportForm::Field(const QStringList& fields, int i) { return i < fields.size() ? fields[i] : QString(); }

// ---- loading --------------------------------------------------------------

bool ReportForm::GetFile(const QString& path) {
    // Files up to DirectLoadBytes load at once; a larger one loads inside the progress window,
    // whose Execute signal calls LoadData and stores its answer in m_loadResult.
    return Vezedad::trapArrow(Location(QStringLiteral("GetFile")), [&] {
        Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
        if (!fso.FileExists(path)) return false;
        m_loadingPath = path;
        m_loadingSize = fso.GetFileSize(path);
        if (m_loadingSize <= DirectLoadBytes) return LoadData();
        mProgress = std::make_unique<ZozedizIZ::ProgressForm>();
        connect(mProgress.get(), &ZozedizIZ::ProgressForm::Execute, this, [this] { mProgress_Execute(); });
        // Release drops the progress window on every way out of this lambda, a throw included.
        struct Release {
            std::unique_ptr<ZozedizIZ::ProgressForm>& progress;
            ~Release() { progress.reset(); }
        } release{mProgress};
        // Stays false when the progress window ends without Execute having run.
        m_loadResult = false;
        // The file's size is the progress total, matched by the byte positions the loader reports.
        mProgress->StartTracking(QStringLiteral("Loading data from ") + path, float(m_loadingSize), true);
        return m_loadResult;
    });
}

void ReportForm::mProgress_Execute() { m_loadResult = LoadData(); }

// Builds the loader's Form from the spec and this window's hooks, runs the load into the grid,
// then settles the activity state, remembers the file's stamp and tells the user what the load
// found.
bool ReportForm::LoadData() {
    bool result = false;
    // The progress window closes on every way out of the load.
    auto finished = [this] {
        if (mProgress) mProgress->Finished();
    };
    Vezedad::Ui::Guard(
        [&] {
            ReportLoader::Form form;
            form.leadingFields = m_spec.leadingFields;
            // The record's field count is the validator's maximum for this form type; the loader
            // counts records with text beyond it.
            form.recordFields = Vezedad::Globals::Validator().ExpectedColumnCount(m_spec.formType).Max;
            form.firstLine = [this](const QString& line) { return LoadFirstLine(line); };
            // ReadFirstRecord may fill boxes through SetHeaderFromFile, so the ids are read from
            // the boxes only after it.
            form.header = [this](const QStringList& fields) {
                return Vezedad::trapArrow(Location(QStringLiteral("LoadFirstLine")), [&] {
                    ReadFirstRecord(fields);
                    return IdsWritten();
                });
            };
            // Records go to RecordLoaded only for a form that asks to hear them.
            if (HearsLoadedRecords())
                form.recordLoaded = [this](QAnyStringView line, const QString& delimiter) {
                    RecordLoaded(line, delimiter);
                };
            // The window hears of the load at most every ReportIntervalMs, as
            // it hears of a check (it shows no more often, and a status line
            // set a thousand times costs more than the rows); the last
            // figures reach it before it closes.
            QElapsedTimer sinceReport;
            // pendingRecords of -1 means no figures are waiting to be shown.
            qint64 pendingRecords = -1, pendingBytes = 0;
            const auto report = [this](qint64 records, qint64 bytes) {
                return mProgress->Update(
                    QStringLiteral("Loaded ") + QString::number(records) + QStringLiteral(" rows."), float(bytes));
            };
            // The first call starts the timer and reports; calls within ReportIntervalMs after it
            // only store their figures and return true so loading goes on; the first call after
            // the interval reports again, and the window's answer can stop the load.
            if (mProgress)
                form.progress = [&](qint64 records, qint64 bytes) {
                    if (sinceReport.isValid() && sinceReport.elapsed() < CZelFarpoint::ReportIntervalMs) {
                        pendingRecords = records;
                        pendingBytes = bytes;
                        return true;
                    }
                    sinceReport.start();
                    pendingRecords = -1;
                    return report(records, bytes);
                };
            const LoadOutcome outcome = ReportLoader::load(m_loadingPath, *mobjZelFarpoint, form);
            // Figures held back by the throttle are shown once, and only for a load that ran to
            // its end.
            if (mProgress && pendingRecords >= 0 && outcome.complete) report(pendingRecords, pendingBytes);
            // The progress window closes before any message box of the load opens.
            finished();
            if (outcome.complete) {
                // A file without a record the form loads gives no header: it
                // is the filer's, as a new report's is.
                if (!outcome.headerRead) HeaderFromClone();
                finishLoad();
                // The stamp is of the file as read, so a later save can tell whether it changed on
                // disk meanwhile.
                RememberFile(m_loadingPath, outcome.stamp);
                // The notes go out in this order: encoding, lines left out, other ids per header
                // box, extra fields, blanks; empty ones are dropped in TellAboutLoad.
                QStringList notes{outcome.encodingNotice, outcome.leftOutNotice(m_spec.activity.recordName)};
                const QList<int> ids = IdBoxes();
                // Stops at the shorter of the loader's list and the id boxes.
                for (int i = 0; i < outcome.otherIds.size() && i < ids.size(); ++i)
                    notes << otherIdsNotice(outcome.otherIds[i], BoxCaption(ids[i]).trimmed(),
                                            m_headerBoxes[ids[i]]->text());
                notes << beyondNotice(outcome.beyond, Vezedad::Globals::GetFormName(m_spec.formType, true))
                      << blanksNotice(outcome.blanks);
                TellAboutLoad(m_loadingPath, notes);
                result = true;
            }
        },
        [&](const Vezedad::ErrorInfo& error) {
            finished();
            Vezedad::Ui::ShowError(error, Location(QStringLiteral("LoadData")), this);
        });
    return result;
}

// One message for the whole load: the non-empty notes plus the form's own LoadNotes, separated by
// blank lines; nothing at all is shown when none remain.
void ReportForm::TellAboutLoad(const QString& path, QStringList notes) {
    notes.removeAll(QString());
    const QString own = LoadNotes();
    if (!own.isEmpty()) notes << own;
    if (notes.isEmpty()) return;
    Vezedad::Ui::MsgBox(QStringLiteral("File '") + Vezedad::Globals::FSO().GetFileName(path) + QStringLiteral("':") +
                            kCrLf + notes.join(kCrLf + kCrLf),
                        Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbExclamation, QStringLiteral("Opening Data File"), this);
}

// The base form adds nothing of its own to the load message.
QString ReportForm::LoadNotes() { return QString(); }

// A file read whole: its stamp is the one taken while loading.
void ReportForm::RememberFile(const QString& path, const Vezedad::ReportFile::FileStamp& stamp) {
    m_stampPath = path;
    m_stamp = stamp;
    m_readInPart = false;
}

// The partial flag makes PartReplaceConfirmed ask before such a file is overwritten.
void ReportForm::RememberFileReadInPart(const QString& path) {
    m_stampPath = path;
    // What it held then, read once more: another copy's save in between is
    // then seen as a change, as for a file read whole.
    m_stamp = Vezedad::ReportFile::FileStamp::of(path);
    m_readInPart = true;
}

// Settles the window after a load: the activity follows the rows loaded, SpareRows empty rows
// follow the last data row (12 data rows give 12 + SpareRows), and the report ends clean.
void ReportForm::finishLoad() {
    // A file without data rows reports no activity.
    const int last = fpZelForm->lastDataRow();
    if (m_spec.activity.kind != NoActivitySpec::None) setActivity(last == 0 ? 0 : m_loadedActivity);
    fpZelForm->setRowCount(last + SpareRows);
    // After setActivity, since activityClicked marks the report dirty.
    mobjZelFarpoint->setIsDirty(false);
}

QString ReportForm::LoadFirstLine(const QString& line) {
    return Vezedad::trapArrow(Location(QStringLiteral("LoadFirstLine")), [&] {
        Vezedad::Validator& validator = Vezedad::Globals::Validator();
        const Vezedad::ColumnStructure structure = validator.GetColumnStructure(line);
        const Vezedad::ValidationResultPtr check =
            validator.CheckColumnCount(line, structure.Delimiter, 1, m_spec.formType);
        if (!check->IsValid()) {
            const QString text = QStringLiteral("File '") + Vezedad::Globals::FSO().GetFileName(m_loadingPath) +
                                 QStringLiteral("':") + kCrLf + check->Message() + kCrLf +
                                 QStringLiteral("Try to load it anyway?");
            if (Vezedad::Ui::MsgBox(text, Vezedad::Ui::vbYesNo | Vezedad::Ui::vbDefaultButton2,
                                    QStringLiteral("Opening Data File"), this) != Vezedad::Ui::vbYes)
                return QString();
        }
        // The header comes from the first record the form loads, which need
        // not be this line (ReportLoader).
        m_loadedActivity = 1;
        return structure.Delimiter.isEmpty() ? kPipe : structure.Delimiter;
    });
}

// Hooks with empty bodies here: ReadFirstRecord gets the header record's fields, RecordLoaded each
// loaded record.
void ReportForm::ReadFirstRecord(const QStringList&) {}

void ReportForm::RecordLoaded(QAnyStringView, const QString&) {}

// ---- saving ---------------------------------------------------------------

qint32 ReportForm::AskToSave(bool exiting) {
    // The controller is told whether rows are part of the report: with activity, or on a form
    // without a switch.
    return mobjZelFarpoint->PresaveForm(exiting, HasActivity() || m_spec.activity.kind == NoActivitySpec::None);
}

// An existing file is written where it is; a missing one goes to Save As, after a warning when its
// folder no longer exists.
bool ReportForm::SaveFile(const QString& path) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    if (fso.FileExists(path)) return WriteToFile(path);
    // The save dialog then opens in another folder: the user hears why
    // before it does, so that it is not taken for the report's own.
    if (const QString folder = path.isEmpty() ? QString() : fso.GetParentFolderName(path);
        !folder.isEmpty() && !fso.FolderExists(folder))
        Vezedad::Ui::MsgBox(QStringLiteral("The folder of this report, ") + QDir::toNativeSeparators(folder) +
                                QStringLiteral(", no longer exists: it was removed or renamed.") + kCrLf +
                                QStringLiteral("Please choose where to save the report."),
                            Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbExclamation, ZozedizIZ::Globals::StdErrHeader(),
                            this);
    return SaveFileAs();
}

namespace {

// The files of path's folder whose names differ from path's only in letter
// case.
QStringList namesDifferingOnlyInCase(const QString& path) {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    const QString name = fso.GetFileName(path);
    QStringList others;
    QList<Vezedad::FolderEntry> entries;
    try {
        entries = fso.Entries(fso.GetParentFolderName(path));
    } catch (const Vezedad::ErrorInfo&) {
        // A folder that cannot be listed: the save itself says what is wrong.
        return others;
    }
    for (const Vezedad::FolderEntry& entry : std::as_const(entries))
        if (entry.kind == Vezedad::FolderEntry::File && entry.name != name &&
            entry.name.toCaseFolded() == name.toCaseFolded())
            others.append(entry.name);
    return others;
}

// Wraps a name in single quotes for the messages.
QString quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

} // namespace

// Proposes the current path or a new name built from the form type and the id box, then loops
// until the user cancels, a write fails or succeeds; a name whose letter-case twins exist is
// refused or turned into the twin's name.
bool ReportForm::SaveFileAs() {
    Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    QString proposed = m_path;
    if (proposed.isEmpty())
        proposed = Vezedad::Globals::ZelReport().ProposeNewName(m_spec.formType, Vezedad::zfitText, ProposedNameId());
    for (;;) {
        QString path = ZozedizIZ::Globals::FileOperations().PickFileSave(m_spec.formType, Vezedad::zfitText, proposed);
        // An empty path means the dialog was cancelled.
        if (path.isEmpty()) return false;
        // The upload and the filing service do not tell names apart by letter
        // case, so a new name beside such a twin would make two reports that
        // cannot both be sent. It is asked as for the same name; Yes saves in
        // the twin's place, under its name, so that one report stays.
        if (!QFileInfo::exists(path)) {
            const QString name = fso.GetFileName(path);
            const QStringList twins = namesDifferingOnlyInCase(path);
            if (twins.size() > 1) {
                QStringList names;
                for (const QString& twin : twins) names.append(quoted(twin));
                Vezedad::Ui::MsgBox(QStringLiteral("The reports ") + names.join(QStringLiteral(", ")) +
                                        QStringLiteral(" in this folder have names that differ from ") + quoted(name) +
                                        QStringLiteral(" only in letter case, which Upload Report and the filing "
                                                       "service do not tell apart.") +
                                        kCrLf + QStringLiteral("Please choose another name for this report."),
                                    Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbExclamation,
                                    ZozedizIZ::Globals::StdErrHeader(), this);
                // More than one twin: the user must pick another name and the dialog opens again.
                continue;
            }
            if (twins.size() == 1) {
                if (!ReplaceAsked(QStringLiteral("A report named ") + quoted(twins.first()) +
                                  QStringLiteral(" is already in this folder. Its name differs from ") + quoted(name) +
                                  QStringLiteral(" only in letter case, which Upload Report and the filing service "
                                                 "do not tell apart.") +
                                  kCrLf + QStringLiteral("Do you want to replace it? This report is then saved as ") +
                                  quoted(twins.first()) + QLatin1Char('.')))
                    continue;
                // Yes writes over the twin under its own name, so its spelling on disk stays.
                path = fso.BuildPath(fso.GetParentFolderName(path), twins.first());
            }
        }
        // A failed write ends Save As; WriteToFile has already shown why.
        if (!WriteToFile(path)) return false;
        const QString saved = fso.GetFileName(path);
        // The file is kept even when its name is not a report text file's; the user only hears
        // that the lists will not show it.
        if (!Vezedad::ZelReport::IsReportFileName(saved, 0, Vezedad::zfitText))
            Vezedad::Ui::MsgBox(
                QStringLiteral("The report was saved as ") + quoted(saved) +
                    QStringLiteral(". Existing Form and Upload Report list only report files whose "
                                   "names end in \".txt\", so neither will list it.") +
                    kCrLf + QStringLiteral("To have it listed, save it under a name ending in \".txt\"."),
                Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbInformation, ZozedizIZ::Globals::StdErrHeader(), this);
        return true;
    }
}

// The text of the box the spec names for file names, or empty when no box is that one.
QString ReportForm::ProposedNameId() const {
    for (int i = 0; i < m_headerBoxes.size(); ++i)
        if (m_spec.headerBoxes[i].box == m_spec.fileNameIdBox) return m_headerBoxes[i]->text();
    return QString();
}

// Always returns true, so a refusal can be returned straight as "refused" by its caller.
bool ReportForm::RefusedCharacters(const QString& where, const QString& why) {
    Vezedad::Ui::MsgBox(QStringLiteral("Nothing was saved. ") + where + why + QLatin1Char('.') + kCrLf +
                            QStringLiteral("Please change it and save again."),
                        Vezedad::Ui::vbOKOnly | Vezedad::Ui::vbExclamation, ZozedizIZ::Globals::StdErrHeader(), this);
    return true;
}

// Looks at each box written into the file, in order, and refuses on the first whose text refusal()
// rejects; refusal's text begins with the subject, so only its remainder is passed as the reason.
bool ReportForm::RefusedHeader() {
    for (int i = 0; i < m_headerBoxes.size(); ++i) {
        if (!m_spec.headerBoxes[i].inFile) continue;
        const QString subject = QStringLiteral("The header box \"") + BoxCaption(i) + QLatin1Char('"');
        const QString why = Vezedad::ReportFile::refusal(m_headerBoxes[i]->text(), subject);
        if (!why.isEmpty()) return RefusedCharacters(subject, why.mid(subject.size()));
    }
    return false;
}

// A field past the leading ones is named by grid column: with 3 leading fields, field 5 of record
// 7 is "Row 7, column 2 (<its header>)"; any other field is "Record 7, field 5".
QString ReportForm::RefusedPlace(qint64 record, int field) const {
    const int column = field - m_spec.leadingFields;
    if (column >= 1 && column <= m_spec.columns.size())
        return QStringLiteral("Row ") + QString::number(record) + QStringLiteral(", column ") +
               QString::number(column) + QStringLiteral(" (") + m_spec.columns.value(column - 1).header +
               QLatin1Char(')');
    return QStringLiteral("Record ") + QString::number(record) + QStringLiteral(", field ") + QString::number(field);
}

// The path must resolve to the one this form last read or wrote, and still exist, for its
// remembered stamp to apply.
bool ReportForm::IsFileRead(const QString& path) const {
    // Another copy of the program or an editor may have changed it since.
    return !m_stampPath.isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(m_stampPath).absoluteFilePath() &&
           QFileInfo::exists(path);
}

// Yes or No with No as default; true only for Yes.
bool ReportForm::ReplaceAsked(const QString& question) {
    return Vezedad::Ui::MsgBox(question,
                               Vezedad::Ui::vbYesNo | Vezedad::Ui::vbExclamation | Vezedad::Ui::vbDefaultButton2,
                               ZozedizIZ::Globals::StdErrHeader(), this) == Vezedad::Ui::vbYes;
}

// True, with no question, unless the form read this same file only in part.
bool ReportForm::PartReplaceConfirmed(const QString& path) {
    // What the form did not read it cannot write back: only a list opens
    // from a file it did not read to its end.
    if (!m_readInPart || !IsFileRead(path)) return true;
    return ReplaceAsked(QStringLiteral("The file '") + Vezedad::Globals::FSO().GetFileName(path) +
                        QStringLiteral("' was not loaded in full; replace it with this list?") + kCrLf +
                        QStringLiteral("What this list does not show of it will be lost."));
}

// Given to replaceChecked as the question to put when the file on disk no longer matches the known
// stamp.
bool ReportForm::ChangedReplaceConfirmed(const QString& path) {
    return ReplaceAsked(QStringLiteral("The file '") + Vezedad::Globals::FSO().GetFileName(path) +
                        QStringLiteral("' has changed since this report was opened or last saved, perhaps in another "
                                       "copy of this program.") +
                        kCrLf + QStringLiteral("Replace it with this report? What was saved there will be lost."));
}

// Commits the cell being edited, checks the header and any partial read, then writes through
// replaceChecked; on success the path and its new stamp are kept and the report is clean, on
// failure the user hears where or why. AfterWrite hears the outcome either way.
bool ReportForm::WriteToFile(const QString& path) {
    mobjZelFarpoint->CommitEdit();
    fpZelForm->refresh();
    // Rows count for a report with activity, or for a form without a switch.
    const bool rowsWritten = HasActivity() || m_spec.activity.kind == NoActivitySpec::None;
    auto nothingToSave = [this] {
        Vezedad::Ui::MsgBox(m_spec.emptyGridMessage, Vezedad::Ui::vbOKOnly | m_spec.emptyGridIcon,
                            ZozedizIZ::Globals::StdErrHeader(), this);
        return false;
    };
    // A form with an empty-grid message refuses to save a grid with no data rows.
    if (rowsWritten && fpZelForm->lastDataRow() == 0 && !m_spec.emptyGridMessage.isEmpty()) return nothingToSave();
    if (RefusedHeader()) return false;
    if (!PartReplaceConfirmed(path)) return false;
    bool written = false;
    bool empty = false;
    std::unique_ptr<Vezedad::ReportFile::RecordWriter> file;
    // The file as this form read or last wrote it; another copy of the
    // program or an editor may have changed it since.
    std::optional<Vezedad::ReportFile::FileStamp> known;
    // Only the file this form read or wrote has a known stamp; for another path (a Save As) there
    // is none to compare.
    if (IsFileRead(path)) known = m_stamp;
    try {
        const std::optional<Vezedad::ReportFile::FileStamp> stamp = Vezedad::ReportFile::replaceChecked(
            path, known,
            [&](const std::function<bool()>& check, bool breakLinks) -> std::optional<Vezedad::ReportFile::FileStamp> {
                // The records go to the file as they are made; it takes the
                // old file's place only once it is whole, so a failure, a
                // refused value or a full disk leaves the file on disk as it
                // was.
                file = std::make_unique<Vezedad::ReportFile::RecordWriter>(
                    path, QStringLiteral("FileSystemObject"), Vezedad::ReportFile::RecordWriter::Bars::AfterEveryField,
                    breakLinks);
                // The form's own records, written through WriteRecords.
                WriteRecords(*file);
                // Rows that a form leaves out can leave nothing at all: an
                // empty file would only replace a report with nothing.
                if (file->records() == 0 && !m_spec.emptyGridMessage.isEmpty()) {
                    file->cancel();
                    empty = true;
                    return std::nullopt;
                }
                // Places the new file only when check passes; its stamp is the result.
                return file->commit(check);
            },
            [&] { return ChangedReplaceConfirmed(path); },
            [&](const QString& others) {
                return Vezedad::ReportFile::otherNamesReplaceAsked(path, others, ZozedizIZ::Globals::StdErrHeader(),
                                                                   this);
            });
        // The empty case is told only after replaceChecked has returned.
        if (empty) return nothingToSave();
        if (stamp) {
            RememberFile(path, *stamp);
            written = true;
        }
    } catch (...) {
        const Vezedad::ErrorInfo error = Vezedad::ErrorInfo::fromCurrentException();
        // A save that failed once the new file was in place (its folder's
        // sync) still wrote the form's file: the next save knows it as its
        // own. Another file's (a Save As) leaves the form's file known.
        if (file && file->placed() && known) RememberFile(path, *file->placed());
        // The writer's message starts with "Record <n>, field <m>": for record 4, field 5 that
        // text is cut off and replaced by RefusedPlace's wording.
        if (file && file->refusedRecord() > 0) {
            const QString subject =
                QStringLiteral("Record %1, field %2").arg(file->refusedRecord()).arg(file->refusedField());
            RefusedCharacters(RefusedPlace(file->refusedRecord(), file->refusedField()),
                              error.Description().mid(subject.size()));
        } else {
            Vezedad::Ui::ShowError(error, Location(QStringLiteral("WriteToFile")), this);
        }
    }
    // Only a written file becomes the form's path.
    if (written) {
        m_path = path;
        ShowFileName();
        mobjZelFarpoint->setIsDirty(false);
    }
    AfterWrite(written);
    return written;
}

void ReportForm::AfterWrite(bool) {}

// The form's rows written as records between the given leading and trailing fields, columns 1 to
// lastColumn.
void ReportForm::WriteDataRecords(Vezedad::ReportFile::RecordWriter& file, const QStringList& leading,
                                  const QStringList& trailing, int lastColumn) const {
    writeDataRecords(file, *fpZelForm, leading, lastColumn, trailing);
}

// For example a 45-character base name shows its first 40 characters plus "...", then the
// extension.
void ReportForm::ShowFileName() {
    if (m_path.isEmpty()) {
        lblFileName->setText(QStringLiteral("{not saved}"));
        return;
    }
    const Vezedad::FileSystemObject& fso = Vezedad::Globals::FSO();
    QString base = fso.GetBaseName(m_path);
    if (base.size() > 40) base = base.left(40) + QStringLiteral("...");
    const QString extension = fso.GetExtensionName(m_path);
    lblFileName->setText(QStringLiteral("File: ") + base +
                         (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
}

// ---- closing --------------------------------------------------------------

void ReportForm::reject() {
    // Esc closes the window the way its close box does.
    close();
}

// The close box, Esc and Close all come here: an error while deciding keeps the window open;
// otherwise the form unloads and done ends the modal loop.
void ReportForm::closeEvent(QCloseEvent* event) {
    bool closing = true;
    Vezedad::Ui::Guard([&] { closing = Form_QueryUnload(); },
                       [&](const Vezedad::ErrorInfo& error) {
                           // The data stays: the window stays open.
                           Vezedad::Ui::ShowError(error, Location(QStringLiteral("Form_QueryUnload")), this);
                           closing = false;
                       });
    if (!closing) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
    QDialog::done(QDialog::Rejected);
}

// Closes at once on a clean report; a dirty one asks the controller's save question.
bool ReportForm::Form_QueryUnload() {
    // A cell being edited counts as left: its check may change the report.
    if (mobjZelFarpoint) mobjZelFarpoint->CommitEdit();
    if (!IsDirty()) return true;
    // Stay keeps the window; Save closes only after a kept header and a written file; any other
    // answer closes without saving.
    switch (AskToSave(true)) {
    case CZelFarpoint::Stay: return false;
    case CZelFarpoint::Save:
        // The window closes only once the file is written.
        return HeaderKept() && SaveFile(m_path);
    default: return true;
    }
}

// Order matters: the size hook first, the county selector before the controller, and the identity
// last; with the controller gone guard skips every later handler.
void ReportForm::Form_Unload() {
    m_hook.Unhook();
    // The county selector saves its options as it ends.
    mobjCountySelect.reset();
    mobjZelFarpoint.reset();
    m_identity.reset();
}

// ---- grid events ----------------------------------------------------------

void ReportForm::AnswerValidating(qint32, qint32 lngCol, QStringView, bool& blnCheck, qint32& lngFieldId,
                                  bool& blnResult) {
    // A column outside the spec's field list keeps the out values the controller passed in.
    if (lngCol < 1 || lngCol > m_spec.fields.size()) return;
    lngFieldId = m_spec.fields[lngCol - 1];
    // Only the first validatedColumns columns are checked; for example with 3 of them, column 5
    // gets its field id and an automatic pass.
    blnCheck = lngCol <= m_spec.validatedColumns;
    if (!blnCheck) blnResult = true;
}

void ReportForm::AfterValidEdit(int, int) {}

// In a report without activity no cell may be edited: the user is warned and the edit is
// cancelled.
void ReportForm::fpZelForm_BeforeEdit(int, int, bool& cancel) {
    if (HasActivity() || m_spec.activity.kind == NoActivitySpec::None) return;
    WarnNoActivityChecked();
    cancel = true;
}

// Mode 1 is the start of an edit and mode 0 its end; changeMade is true only for an edit that
// changed the text.
void ReportForm::fpZelForm_EditMode(int col, int row, int mode, bool changeMade) {
    if (mode == 1) {
        m_textBeforeEdit = fpZelForm->text(col, row);
        if (m_spec.countyColumn > 0 && col == m_spec.countyColumn) countyEditStarted(col, row);
    }
    if (mode == 0 && changeMade) {
        // The dirty state from before the check, so an edit that restores the old text does not
        // clear a report dirty already.
        const bool wasDirty = IsDirty();
        const bool valid = mobjZelFarpoint->ValidateCell(row, col, true);
        // What the user typed is their change of the report, also when the
        // check refuses it or warns: closing must ask before it is lost. The
        // check writing back the very text the cell had is no change.
        const bool changed = fpZelForm->text(col, row) != m_textBeforeEdit;
        mobjZelFarpoint->setIsDirty(wasDirty || changed);
        if (valid) {
            // A row emptied where nothing follows has nothing to complete.
            if (changed && row <= fpZelForm->lastDataRow()) AfterValidEdit(col, row);
        } else {
            // The cursor stays on the bad cell.
            fpZelForm->setActiveCell(col, row);
        }
    }
    // Text written into the last row brings a new empty row. An edit that
    // only opens and closes adds none: the county column opens its cell as
    // Tab passes, and a row for every pass would never let Tab leave the
    // grid.
    if (mode == 0 && changeMade && row == fpZelForm->rowCount()) fpZelForm->setRowCount(fpZelForm->rowCount() + 1);
}

// Entering the county column from any cell runs the county selector for the new row.
void ReportForm::fpZelForm_LeaveCell(int col, int, int newCol, int newRow, bool&) {
    if (m_spec.countyColumn > 0 && newCol == m_spec.countyColumn) countyColumnEntered(col, newRow);
}

// Only backwards movement out of the grid is handled here.
void ReportForm::fpZelForm_Advance(bool forward) {
    if (forward) return;
    // Backwards out of the first cell: to the control before the grid.
    if (cmdCountyPopup)
        cmdCountyPopup->setFocus(Qt::BacktabFocusReason);
    else
        chkShowRowNumbers->setFocus(Qt::BacktabFocusReason);
}

// Handles the clipboard keys the grid does not; a handled key is zeroed so the grid does nothing
// more with it.
void ReportForm::fpZelForm_KeyDown(int& keyCode, int shift) {
    // Only these exact modifier states act.
    enum { None = 0, Shift = 1, Ctrl = 2 };
    // Keeps the low three modifier bits: only no modifier (0), Shift alone (1) or Ctrl alone (2)
    // act, so Shift with Ctrl (3) does nothing.
    const int modifiers = shift & 7;
    std::function<void()> action;
    if (modifiers == None && keyCode == Qt::Key_Delete)
        action = [this] { mobjZelFarpoint->ClearRange(); };
    else if ((modifiers == Shift && keyCode == Qt::Key_Delete) || (modifiers == Ctrl && keyCode == Qt::Key_X))
        action = [this] { mnuGridCut_Click(); };
    else if ((modifiers == Shift && keyCode == Qt::Key_Insert) || (modifiers == Ctrl && keyCode == Qt::Key_V))
        action = [this] { mobjZelFarpoint->PasteOverwrite(); };
    else if (modifiers == Ctrl && (keyCode == Qt::Key_C || keyCode == Qt::Key_Insert))
        action = [this] { mnuGridCopy_Click(); };
    if (!action) return;
    keyCode = 0;
    action();
}

// Only clickType 1 pops up the Edit menu; the clicked cell becomes active unless it is already
// active or selected, so a selection survives the right click.
void ReportForm::fpZelForm_RightClick(int clickType, int col, int row, const QPoint& globalPos) {
    if (clickType != 1) return;
    ReportGrid& grid = *fpZelForm;
    const bool active = col == grid.activeCol() && row == grid.activeRow();
    if (!active && row >= 1 && col >= 1 && !grid.isCellSelected(col, row)) grid.setActiveCell(col, row);
    mnuGrid->popup(globalPos);
}

// Every column with a field id gets a multi-line tip: the message at kvmTextTipOffset plus that
// field id.
void ReportForm::fpZelForm_TextTipFetch(int col, int, int& multiLine, int&, QString& tipText, bool& showTip) {
    if (col < 1 || col > m_spec.fields.size()) return;
    showTip = true;
    multiLine = 1;
    tipText = ZozedizIZ::Globals::GetMessage(ZozedizIZ::kvmTextTipOffset + m_spec.fields[col - 1]);
}

// ---- Edit menu ------------------------------------------------------------

void ReportForm::mnuGridCopy_Click() {
    // The cell being edited is committed first, so what was typed is part of the copy; the
    // selection is cleared afterwards.
    mobjZelFarpoint->CommitEdit();
    fpZelForm->clipboardCopy();
    fpZelForm->clearSelectedBlocks();
}

// Like Copy, then the report is dirty because cells were emptied.
void ReportForm::mnuGridCut_Click() {
    mobjZelFarpoint->CommitEdit();
    fpZelForm->clipboardCut();
    fpZelForm->clearSelectedBlocks();
    mobjZelFarpoint->setIsDirty(true);
}

// Deletes the rows spanned by the first selected block; the report is marked dirty even when no
// block was selected.
void ReportForm::mnuGridDelete_Click() {
    mobjZelFarpoint->CommitEdit();
    const GridBlock block = fpZelForm->firstSelectedBlock();
    if (block.rowCount() > 0) fpZelForm->deleteRows(block.row1, block.rowCount());
    mobjZelFarpoint->setIsDirty(true);
}

// Copies the first selected block's m rows after the last data row d, growing the grid to fit:
// rows 3–4 (m = 2) with d = 10 and 12 rows go to rows 11–12 and the grid grows to 14; with only 11
// rows it grows to 13.
void ReportForm::mnuGridDuplicate_Click() {
    mobjZelFarpoint->CommitEdit();
    ReportGrid& grid = *fpZelForm;
    const GridBlock block = grid.firstSelectedBlock();
    const int m = block.rowCount();
    if (m == 0) return;
    const int d = grid.lastDataRow();
    grid.gridModel().growing([&] {
        if (grid.rowCount() < d + m)
            grid.setRowCount(d + m + 1);
        else
            grid.setRowCount(grid.rowCount() + m);
        grid.copyRows(block.row1, m, d + 1);
    });
    mobjZelFarpoint->setIsDirty(true);
}

// ---- File menu: printing ---------------------------------------------------

void ReportForm::mnuFile_Click() {
    // Print Selection is enabled unless the spec requires data for it; then it needs rows that
    // count and at least one data row.
    mnuFilePrintSelection->setEnabled(
        !m_spec.printSelectionNeedsData ||
        ((HasActivity() || m_spec.activity.kind == NoActivitySpec::None) && fpZelForm->lastDataRow() >= 1));
}

// A report with activity prints as the grid stands, with the option's caption as subtitle when the
// spec wants one.
void ReportForm::mnuFilePrint_Click() {
    QString subtitle;
    if (subtitleFor(subtitle)) {
        mobjZelFarpoint->PrintGrid(*m_identity, subtitle);
        return;
    }
    // A report without activity prints its header and no rows, whatever the
    // grid still holds.
    ReportGrid& grid = *fpZelForm;
    // Restore puts the grid's print range and block back when the function ends, a throw included.
    struct Restore {
        ReportGrid& grid;
        PrintRange range;
        GridBlock block;
        ~Restore() {
            grid.setPrintRange(range);
            grid.setPrintBlock(block);
        }
    } restore{grid, grid.printRange(), grid.printBlock()};
    grid.setPrintBlock(GridBlock{1, 1, grid.columnCount(), 0});
    grid.setPrintRange(PrintRange::Block);
    mobjZelFarpoint->PrintGrid(*m_identity, subtitle);
}

// Prints the selected cells with no subtitle.
void ReportForm::mnuFilePrintSelection_Click() { mobjZelFarpoint->PrintGridSelection(*m_identity, QString()); }

// ---- product pick list ----------------------------------------------------

void ReportForm::ApplySelectedProduct(int row) {
    // Fills columns 1 and 2 of the active row, or row 1 when none is active, from the list's row;
    // an empty value leaves its cell as it was, and the cursor moves on to column 3.
    Vezedad::trapArrow(Location(QStringLiteral("ApplySelectedProduct")), [&] {
        mobjZelFarpoint->CommitEdit();
        ReportGrid& grid = *fpZelForm;
        const int target = std::max(grid.activeRow(), 1);
        const QString number = fpEpaList->text(1, row);
        const QString name = fpEpaList->text(2, row);
        // Heard as if typed, once the focus is back on the grid.
        ReportGrid::HeardChange heard(grid);
        heard.reaches(1, target);
        heard.reaches(2, target);
        if (!number.isEmpty()) grid.setText(1, target, number);
        if (!name.isEmpty()) grid.setText(2, target, name);
        mobjZelFarpoint->setIsDirty(true);
        grid.setActiveCell(3, target);
        grid.setFocus(Qt::OtherFocusReason);
    });
}

// The list is refilled after editing, so the pick list shows the changes.
void ReportForm::EditProductList() {
    Vezedad::trapArrow(Location(QStringLiteral("EditProductList")), [this] {
        ZozedizIZ::Globals::EpaList().EditList();
        mobjZelFarpoint->FillEPAListBox(*fpEpaList);
    });
}

// ---- county-code column ---------------------------------------------------

void ReportForm::showCountyBehaviour() {
    // The selector's description plus a hint; the k of "Click" becomes the button's Alt key.
    cmdCountyPopup->setText(mobjCountySelect->BehaviorDescription() + QStringLiteral(" Clic&k to change."));
}

// Entering the county column in a report without activity only warns and moves nothing.
void ReportForm::countyColumnEntered(int col, int newRow) {
    if (!HasActivity() && m_spec.activity.kind != NoActivitySpec::None) {
        WarnNoActivityChecked();
        return;
    }
    ReportGrid& grid = *fpZelForm;
    const int county = m_spec.countyColumn;
    grid.setActiveCell(county, newRow);
    // The selector gets the cell's current text and answers with the code to write, or empty for
    // none.
    const QString code = mobjCountySelect->GetCountyCode(grid.text(county, newRow));
    // The default is the selector's answer whenever it ends in that
    // behaviour, also after the user switched to it in the pick list.
    const bool isDefault = mobjCountySelect->Behavior() == ZozedizIZ::csUseDefaultCode;
    // Without a code written (none picked, none set, typed by hand, or a
    // default that does not fit the row) the cursor rests on the cell as on
    // any other: an editor opened here would take the arrow keys and
    // whatever is typed next, unseen. A cell that keeps its own code must
    // stay reachable, by keys and by a click, to be changed; a step past it
    // would send what is typed for it into the next cell.
    if (!code.isEmpty() && (!isDefault || defaultCodeFits(newRow)) && putCountyCode(county, newRow, code)) {
        // Written and taken: on past the county, away from where the
        // cursor came from.
        grid.setActiveCell(col == county + 1 ? county - 1 : county + 1, newRow);
    }
    grid.refresh();
}

// Runs when the county cell opens for editing by some other way than typing.
void ReportForm::countyEditStarted(int col, int row) {
    ReportGrid& grid = *fpZelForm;
    // A code the user starts typing goes into the cell: a pick list opened
    // by its first key would take the keys that follow.
    if (grid.editStartedByTyping()) return;
    // An empty code closes the pick list's editor unchanged; an editor opened by hand stays open.
    const bool pickList = mobjCountySelect->Behavior() == ZozedizIZ::csShowPickList;
    const QString code = mobjCountySelect->GetCountyCode(grid.text(col, row));
    if (code.isEmpty()) {
        // The list closed with nothing picked: the cell stays as it was, and
        // no editor is left open for the keys that follow. By hand, the
        // editor is what was asked for.
        if (pickList) grid.endEdit(false);
        return;
    }
    // A county the cell holds is edited by hand, never replaced by the
    // default.
    if (mobjCountySelect->Behavior() == ZozedizIZ::csUseDefaultCode && !defaultCodeFits(row)) return;
    grid.endEdit(false);
    putCountyCode(col, row, code);
}

// True only when the county cell is blank and some other cell of the row is not: a row holding
// only a product name takes the default, an entirely empty row does not.
bool ReportForm::defaultCodeFits(int row) const {
    const ReportGrid& grid = *fpZelForm;
    const int county = m_spec.countyColumn;
    if (!Vezedad::trimBlanks(grid.text(county, row)).isEmpty()) return false;
    for (int c = 1; c <= grid.columnCount(); ++c)
        if (c != county && !Vezedad::trimBlanks(grid.text(c, row)).isEmpty()) return true;
    // A row the cursor only passes through stays empty and writes no record.
    return false;
}

// Writes the code as if typed: the grid hears it, the controller checks it, and the report is
// dirty when it was already or the check left the cell different from before; returns the check's
// verdict.
bool ReportForm::putCountyCode(int col, int row, const QString& code) {
    ReportGrid& grid = *fpZelForm;
    const QString before = grid.text(col, row);
    const bool wasDirty = IsDirty();
    // Heard as a typed code is, with the check's verdict.
    ReportGrid::HeardChange heard(grid);
    heard.reaches(col, row);
    grid.setText(col, row, code);
    const bool valid = mobjZelFarpoint->ValidateCell(row, col, true);
    mobjZelFarpoint->setIsDirty(wasDirty || grid.text(col, row) != before);
    return valid;
}

} // namespace Dazozuvi
