/*
 * A small modal prompt asks whether more applicators are to be entered, with Yes, No and a "do not
 * ask again during this session" box. After ShowModal, m_needMore is true only if Yes was pressed.
 * m_keepAsking is never reset by loading, so the check box's choice lasts for as long as the same
 * dialog object is reused.
 */
#include "ZozedizIZ/shell/frmMoreApplicators.h"

#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/shell/GuardedSlot.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZozedizIZ {

frmMoreApplicators::frmMoreApplicators(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMoreApplicators"));
    setWindowTitle(QStringLiteral("Open Form 26A?"));
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));

    lblPrompt = new QLabel(QStringLiteral("Do you need to enter more applicators?"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    chkStopAsking = new QCheckBox(QStringLiteral("&Do not ask again during this session."), this);
    chkStopAsking->setObjectName(QStringLiteral("chkStopAsking"));
    cmdYes = new QPushButton(QStringLiteral("&Yes"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdNo = new QPushButton(QStringLiteral("&No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(chkStopAsking);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connectGuarded(chkStopAsking, &QCheckBox::toggled, this,
                   QStringLiteral("ZozedizIZ::frmMoreApplicators.chkStopAsking_Click"),
                   [this] { chkStopAsking_Click(); });
    connectGuarded(cmdYes, &QPushButton::clicked, this, QStringLiteral("ZozedizIZ::frmMoreApplicators.cmdYes_Click"),
                   [this] { cmdYes_Click(); });
    connectGuarded(cmdNo, &QPushButton::clicked, this, QStringLiteral("ZozedizIZ::frmMoreApplicators.cmdNo_Click"),
                   [this] { cmdNo_Click(); });
}

void frmMoreApplicators::ShowModal() {
    Form_Load();
    Vezedad::Ui::ExecModal(*this);
}

void frmMoreApplicators::Form_Load() {
    for (QWidget* w :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(lblPrompt), static_cast<QWidget*>(chkStopAsking)})
        Vezedad::Ui::SetBackColor(*w);
    // Each showing starts from "no more", so Escape or the close box, which reject, answer No.
    m_needMore = false;
    // The box shows the session's current choice. Setting it fires toggled only on a change, and
    // the handler then writes back the same value.
    chkStopAsking->setChecked(!m_keepAsking);
    cmdYes->setFocus();
}

// The handler is tied to toggled, so it runs on a click and on any setChecked that changes the
// box.
void frmMoreApplicators::chkStopAsking_Click() { m_keepAsking = !chkStopAsking->isChecked(); }

void frmMoreApplicators::cmdYes_Click() {
    m_needMore = true;
    accept();
}

void frmMoreApplicators::cmdNo_Click() {
    m_needMore = false;
    reject();
}

} // namespace ZozedizIZ
