/*
 * A dialog that lists the applicators of the shared registry (modGlobals::Applicators()) so the
 * user can pick the one whose Form 26 to open. On its first show, Form_Load clears the last
 * choice, takes the registry and fills the list with only the applicators who made applications.
 * FillList rebuilds the rows and makes the first row the choice. Header clicks re-sort the rows,
 * and a press on a row accepts the dialog at once. Every way of closing goes through done, and
 * Form_Unload turns the chosen key into m_selected, drops the registry and clears m_loaded, so the
 * next show loads again.
 */
#include "applicators/frmSelAppl.h"

#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/shell/DialogButtons.h"
#include "ZozedizIZ/shell/GuardedSlot.h"
#include "ZozedizIZ/shell/Twips.h"
#include "applicators/ApplicatorList.h"
#include "applicators/Applicators.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Dazozuvi {

namespace {

// The dialog's object name, also given as the form name to the error reports of guarded
// procedures.
const QString kForm = QStringLiteral("frmSelAppl");
const QString kLocation = QStringLiteral("Dazozuvi::frmSelAppl.");
// Index of the "Made Apps" column, which is hidden unless all applicators are shown.
constexpr int kMadeAppsColumn = 4;
// Column 0 of each row carries the certification id under this role, so the choice comes from the
// row's data, not from its place, and survives sorting.
constexpr int kKeyRole = Qt::UserRole;

// A row sorts by the text of the sort column, letter case aside.
class ApplicatorRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // With no tree widget, column 0 is compared; for example "smith" sorts before "Taylor"
    // whatever the letter case.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

frmSelAppl::frmSelAppl(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("Select Applicator"));

    fraShow = new QGroupBox(QStringLiteral("Show:"), this);
    fraShow->setObjectName(QStringLiteral("fraShow"));
    optShow = new QButtonGroup(this);
    auto* showLayout = new QVBoxLayout(fraShow);
    const QString captions[] = {QStringLiteral("&Only Applicators who Made Applications"),
                                QStringLiteral("&All Applicators")};
    // Button ids match the caption index: id 0 is the made-applications filter and id 1 shows all.
    for (int index = 0; index < 2; ++index) {
        auto* button = new QRadioButton(captions[index], fraShow);
        button->setObjectName(QStringLiteral("optShow%1").arg(index));
        optShow->addButton(button, index);
        showLayout->addWidget(button);
    }

    lstAppl = new QTreeWidget(this);
    lstAppl->setObjectName(QStringLiteral("lstAppl"));
    lstAppl->setAccessibleName(QStringLiteral("Applicators"));
    lstAppl->setToolTip(QStringLiteral("Click column header to sort list; click an applicator to select."));
    lstAppl->setRootIsDecorated(false);
    lstAppl->setItemsExpandable(false);
    lstAppl->setUniformRowHeights(true);
    lstAppl->setAllColumnsShowFocus(true);
    lstAppl->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAppl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstAppl->setHeaderLabels({QStringLiteral("Cert ID"), QStringLiteral("Bus Num"), QStringLiteral("First Name"),
                              QStringLiteral("Last Name"), QStringLiteral("Made Apps")});
    // The list sorts itself only when a header is clicked.
    lstAppl->setSortingEnabled(false);
    lstAppl->header()->setSectionsClickable(true);
    lstAppl->header()->setStretchLastSection(false);
    // Widths are given in twips and converted to pixels for the screen.
    const int widths[] = {1300, 1000, 1500, 1500, 1150};
    for (int column = 0; column < 5; ++column)
        lstAppl->setColumnWidth(column, ZozedizIZ::Twips::toPixelsX(widths[column]));
    lstAppl->setMinimumSize(ZozedizIZ::Twips::toPixels(QSize(6600, 2400)));

    ZozedizIZ::MakeOkCancelButtons(this, cmdOK, cmdCancel);
    cmdOK->setToolTip(QStringLiteral("Open Form 26 for selected applicator"));
    cmdCancel->setToolTip(QStringLiteral("Do Not Open Form 26"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraShow);
    layout->addWidget(lstAppl, 1);
    layout->addLayout(buttons);
    setTabOrder(optShow->button(0), optShow->button(1));
    setTabOrder(optShow->button(1), lstAppl);
    setTabOrder(lstAppl, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    // idToggled fires for the button turned off as well as the one turned on, so only the one
    // turned on refills the list.
    connect(optShow, &QButtonGroup::idToggled, this, [this](int index, bool on) {
        if (on) optShow_Click(index);
    });
    connect(lstAppl->header(), &QHeaderView::sectionClicked, this, &frmSelAppl::lstAppl_ColumnClick);
    // A keyboard move only records the key; it does not accept the dialog.
    ZozedizIZ::connectGuarded(lstAppl, &QTreeWidget::currentItemChanged, this,
                              kLocation + QStringLiteral("lstAppl_ItemClick"),
                              [this] { lstAppl_ItemClick(lstAppl->currentItem(), false); });
    // A press on a row is the click that chooses it.
    connect(lstAppl, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        Vezedad::Ui::GuardShowError(
            kLocation + QStringLiteral("lstAppl_ItemClick"), [&] { lstAppl_ItemClick(item, true); }, this);
    });
    ZozedizIZ::connectGuarded(cmdOK, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdOK_Click"),
                              [this] { accept(); });
    ZozedizIZ::connectGuarded(cmdCancel, &QPushButton::clicked, this, kLocation + QStringLiteral("cmdCancel_Click"),
                              [this] { reject(); });
}

frmSelAppl::~frmSelAppl() = default;

// m_loaded makes Form_Load run once per showing: done resets it, so a dialog shown again starts
// fresh.
void frmSelAppl::showEvent(QShowEvent* event) {
    if (!m_loaded) {
        m_loaded = true;
        Vezedad::Ui::GuardShowProcedureError(
            QStringLiteral("Form_Load"), Vezedad::Ui::OwnerKind::Form, kForm, [this] { Form_Load(); }, this);
    }
    QDialog::showEvent(event);
}

void frmSelAppl::Form_Load() {
    m_selectedKey.clear();
    m_selected.reset();
    m_cancelled = false;
    SetBackColor();
    m_registry = &modGlobals::Applicators();
    // The column's width is saved before FillList may hide it, and it is restored from this value
    // whenever all applicators are shown.
    m_madeAppsWidth = lstAppl->columnWidth(kMadeAppsColumn);
    {
        // Without the blocker, checking the button would fire idToggled and fill the list a second
        // time, on top of the explicit call below.
        const QSignalBlocker quiet(optShow);
        optShow->button(0)->setChecked(true);
    }
    optShow_Click(0);
    lstAppl->setFocus();
}

void frmSelAppl::SetBackColor() {
    Vezedad::Ui::SetBackColor(*this);
    Vezedad::Ui::SetBackColor(*fraShow);
    for (QAbstractButton* option : optShow->buttons()) {
        Vezedad::Ui::SetBackColor(*option);
        // A button fills its background with the button colour unless told
        // to use the window's.
        option->setBackgroundRole(QPalette::Window);
    }
}

void frmSelAppl::optShow_Click(int index) {
    Vezedad::Ui::GuardShowProcedureError(
        QStringLiteral("optShow_Click"), Vezedad::Ui::OwnerKind::Form, kForm,
        [&] {
            m_showAll = index == 1;
            FillList();
        },
        this);
}

// Row creation and the first-row choice run with signals blocked, so filling never fires
// lstAppl_ItemClick; m_selectedKey is set directly instead.
void frmSelAppl::FillList() {
    {
        const QSignalBlocker quiet(lstAppl);
        lstAppl->clear();
        if (m_registry) {
            for (const ApplicatorPtr& applicator : m_registry->Items()) {
                // A Form 26 is filed under its applicator's certification id:
                // someone listed without one (or an empty line of a list) has
                // no report of their own to open, and choosing them would
                // open the filer's.
                if (applicator->CertificationID().trimmed().isEmpty()) continue;
                // An applicator without applications is kept only when the "All Applicators"
                // option is on.
                if (!applicator->AppsDone() && !m_showAll) continue;
                auto* row = new ApplicatorRow(
                    lstAppl, QStringList{applicator->CertificationID(), applicator->BusinessRegNumber(),
                                         applicator->FirstName(), applicator->LastName(),
                                         applicator->AppsDone() ? QStringLiteral("Y") : QStringLiteral("N")});
                row->setData(0, kKeyRole, applicator->CertificationID());
                // A name left empty is heard as such, not as nothing.
                for (int column = 0; column < row->columnCount(); ++column)
                    if (row->text(column).trimmed().isEmpty())
                        row->setData(column, Qt::AccessibleTextRole,
                                     lstAppl->headerItem()->text(column) + QStringLiteral(": none"));
            }
        }
        // Re-applies the last sort chosen by a header click; until one is clicked, rows stay in
        // the registry's order.
        if (m_sorted) lstAppl->sortItems(m_sortColumn, m_sortOrder);
    }
    lstAppl->setColumnHidden(kMadeAppsColumn, !m_showAll);
    if (m_showAll) lstAppl->setColumnWidth(kMadeAppsColumn, m_madeAppsWidth);
    if (QTreeWidgetItem* first = lstAppl->topLevelItem(0)) {
        const QSignalBlocker quiet(lstAppl);
        // Pre-selects the first row, so OK or the close box with no click chooses it.
        lstAppl->setCurrentItem(first);
        m_selectedKey = first->data(0, kKeyRole).toString();
    } else {
        // No row, no choice: a row hidden by the filter is never chosen.
        m_selectedKey.clear();
    }
}

// A click on the sorted column flips its order; a click on any other column sorts it ascending.
// For example, Last Name clicked twice gives descending.
void frmSelAppl::lstAppl_ColumnClick(int column) {
    Vezedad::Ui::GuardShowProcedureError(
        QStringLiteral("lstAppl_ColumnClick"), Vezedad::Ui::OwnerKind::Form, kForm,
        [&] {
            if (m_sorted && column == m_sortColumn) {
                m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            } else {
                m_sortColumn = column;
                m_sortOrder = Qt::AscendingOrder;
            }
            m_sorted = true;
            lstAppl->header()->setSortIndicatorShown(true);
            const QSignalBlocker quiet(lstAppl);
            lstAppl->sortItems(m_sortColumn, m_sortOrder);
        },
        this);
}

// A null item or a call while the dialog is hidden is ignored; only a mouse press (mouseDown)
// accepts, and a current-item change just records the key.
void frmSelAppl::lstAppl_ItemClick(QTreeWidgetItem* item, bool mouseDown) {
    if (!item || !isVisible()) return;
    m_selectedKey = item->data(0, kKeyRole).toString();
    if (mouseDown) accept();
}

// OK, Cancel, Escape and the close box all end here, so the choice is resolved before the dialog
// closes.
void frmSelAppl::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

void frmSelAppl::Form_Unload() {
    // An empty key (after Cancel, or with no rows) or no registry gives an empty pointer;
    // otherwise the key is looked up again in the registry.
    m_selected = m_selectedKey.isEmpty() || !m_registry ? ApplicatorPtr() : m_registry->Item(m_selectedKey);
    m_registry.clear();
    m_loaded = false;
}

// Clears the key before done runs Form_Unload, so a cancelled dialog always leaves m_selected
// empty.
void frmSelAppl::reject() {
    // Cancel and Escape.
    m_selectedKey.clear();
    m_cancelled = true;
    QDialog::reject();
}

// The close box goes through accept, so the current key (by default the first row) is kept as the
// choice.
void frmSelAppl::closeEvent(QCloseEvent* event) {
    // The close box accepts, as OK does.
    event->accept();
    QDialog::accept();
}

} // namespace Dazozuvi
