/*
 * A fixed-size modal dialog reports one file's validation. Read-only boxes show the folder, the
 * file, the exception report and the result, and two check boxes offer to open the report and the
 * file. The constructor builds and loads the dialog; ShowDialog fills the boxes and runs it. The
 * check boxes only record the choice in m_loadReport and m_loadFile. OK clears m_cancelled, while
 * Cancel, Escape or the close box leave it set and uncheck both boxes, whose handlers then clear
 * those flags.
 */
#include "ZozedizIZ/shell/frmValidationResponse.h"

#include "Vezedad/foundation/Enums.h"
#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/shell/DialogButtons.h"
#include "ZozedizIZ/shell/GuardedSlot.h"
#include "ZozedizIZ/shell/Twips.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZozedizIZ {

frmValidationResponse::frmValidationResponse(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmValidationResponse"));
    setWindowTitle(QStringLiteral("File Validation"));
    // Fixed size, with no minimize, maximize or context-help button.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));

    auto* fields = new QGridLayout;
    // Adds one caption and its read-only box as a new row. rowCount gives the row after those
    // already filled, so the four calls below stack in call order.
    const auto field = [&](QLabel*& label, const char* labelName, const QString& caption, QLineEdit*& box,
                           const char* boxName) {
        const int row = fields->rowCount();
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(Twips::toPixelsX(1680));
        box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setReadOnly(true);
        box->setMinimumWidth(Twips::toPixelsX(4095));
        label->setBuddy(box);
        fields->addWidget(label, row, 0);
        fields->addWidget(box, row, 1);
    };
    field(lblFolder, "lblFolder", QStringLiteral("In Folder:"), txtFolder, "txtFolder");
    field(lblFile, "lblFile", QStringLiteral("File Validated:"), txtFile, "txtFile");
    field(lblReport, "lblReport", QStringLiteral("Exception Report:"), txtReport, "txtReport");
    field(lblSeverity, "lblSeverity", QStringLiteral("Validation Result:"), txtSeverity, "txtSeverity");

    chkShowReport = new QCheckBox(QStringLiteral("Open E&xception Report"), this);
    chkShowReport->setObjectName(QStringLiteral("chkShowReport"));
    chkShowFile = new QCheckBox(QStringLiteral("Open &File in Editor"), this);
    chkShowFile->setObjectName(QStringLiteral("chkShowFile"));
    MakeOkCancelButtons(this, cmdOK, cmdCancel);

    auto* choices = new QVBoxLayout;
    choices->addWidget(chkShowReport);
    choices->addWidget(chkShowFile);
    choices->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* bottom = new QHBoxLayout;
    // The 1800-twip indent, a little over the labels' 1680-twip minimum, starts the check boxes
    // near the column of value boxes.
    bottom->addSpacing(Twips::toPixelsX(1800));
    bottom->addLayout(choices, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connectGuarded(chkShowFile, &QCheckBox::toggled, this,
                   QStringLiteral("ZozedizIZ::frmValidationResponse.chkShowFile_Click"),
                   [this] { m_loadFile = chkShowFile->isChecked(); });
    connectGuarded(chkShowReport, &QCheckBox::toggled, this,
                   QStringLiteral("ZozedizIZ::frmValidationResponse.chkShowReport_Click"),
                   [this] { m_loadReport = chkShowReport->isChecked(); });
    connectGuarded(cmdOK, &QPushButton::clicked, this, QStringLiteral("ZozedizIZ::frmValidationResponse.cmdOK_Click"),
                   [this] { cmdOK_Click(); });
    connectGuarded(cmdCancel, &QPushButton::clicked, this,
                   QStringLiteral("ZozedizIZ::frmValidationResponse.cmdCancel_Click"), [this] { cmdCancel_Click(); });
    // Loading runs once, here, not at each ShowDialog, so a reused object keeps the m_cancelled
    // value its last showing left.
    Form_Load();
}

// Only kvesOK and kvesWarning have their own wording; every other value, unknown ones included,
// reads as a failure.
QString frmValidationResponse::GetSeverityDescription(qint32 eSeverity) {
    switch (eSeverity) {
    case Vezedad::kvesOK: return QStringLiteral("File passed validation");
    case Vezedad::kvesWarning: return QStringLiteral("There were some warnings");
    default: return QStringLiteral("File failed validation");
    }
}

void frmValidationResponse::ShowDialog(const QString& strFolder, const QString& strFile,
                                       const QString& strExceptionFile, qint32 eSeverity) {
    txtFolder->setText(strFolder);
    txtFile->setText(strFile);
    txtReport->setText(strExceptionFile);
    // With no exception report, the box cannot be checked. Nothing enables it again, so it stays
    // disabled if this object is shown again.
    if (strExceptionFile.isEmpty()) chkShowReport->setEnabled(false);
    txtSeverity->setText(GetSeverityDescription(eSeverity));
    cmdOK->setFocus();
    Vezedad::Ui::ExecModal(*this);
}

void frmValidationResponse::Form_Load() {
    // Stays true unless OK is pressed, so every other way out reads as a cancel.
    m_cancelled = true;
    for (QWidget* w :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(chkShowReport), static_cast<QWidget*>(chkShowFile)})
        Vezedad::Ui::SetBackColor(*w);
}

// setChecked(false) fires toggled on each box that was checked, and its handler clears the
// matching flag. A box already unchecked fires nothing.
void frmValidationResponse::CancelLoading() {
    m_cancelled = true;
    chkShowFile->setChecked(false);
    chkShowReport->setChecked(false);
}

void frmValidationResponse::cmdOK_Click() {
    // accept does not pass through reject, so after OK the choices stay as the user checked them.
    m_cancelled = false;
    accept();
}

void frmValidationResponse::cmdCancel_Click() { reject(); }

// Cancel, Escape and the close box all arrive here. QDialog::reject runs after the guarded step,
// so the dialog closes even if unchecking the boxes fails.
void frmValidationResponse::reject() {
    Vezedad::Ui::GuardShowError(
        QStringLiteral("ZozedizIZ::frmValidationResponse.Form_QueryUnload"), [this] { CancelLoading(); }, this);
    QDialog::reject();
}

} // namespace ZozedizIZ
