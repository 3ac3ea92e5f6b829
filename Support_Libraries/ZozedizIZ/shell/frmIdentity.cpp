/*
 * A modal dialog asks for the filer identity that a report form needs. It shows a read-only
 * message above the identity editor (IdentityUI, in a scroll area), with Save and OK at the side.
 * The caller calls Initialize with the form type and a message, then ShowModal. ShowModal binds
 * the editor to the shared report model's identity and lists what the form still lacks. Save
 * checks the focused box and saves the identity. Every way of closing passes through done, which
 * keeps the dialog open while the form still needs identity information.
 */
#include "ZozedizIZ/shell/frmIdentity.h"

#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"
#include "ZozedizIZ/shell/BackColor.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/GuardedSlot.h"
#include "ZozedizIZ/shell/IdentityUI.h"
#include "ZozedizIZ/shell/Twips.h"
#include "ZozedizIZ/shell/Utilities.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace ZozedizIZ {

frmIdentity::frmIdentity(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIdentity"));
    setWindowTitle(QStringLiteral("Identity Information"));
    setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75));
    setSizeGripEnabled(true);

    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    Vezedad::Ui::SetAccessibleName(*txtMessage, QStringLiteral("Information Needed"));
    txtMessage->setReadOnly(true);
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMessage->setTabChangesFocus(true);
    // Sizes here are given in twips, like the rest of the layout, and turned into pixels.
    txtMessage->setMinimumSize(Twips::toPixels(QSize(6000, 900)));
    ucIdentityUI = new IdentityUI(this);
    ucIdentityUI->setObjectName(QStringLiteral("ucIdentityUI"));
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    // Save never becomes the default button when it has the focus, so Enter presses OK, and OK
    // closes only once the identity check passes.
    cmdSave->setAutoDefault(false);
    cmdExit = new QPushButton(QStringLiteral("OK"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Save and Exit"));
    cmdExit->setDefault(true);
    for (QPushButton* b : {cmdSave, cmdExit}) b->setMinimumSize(Twips::toPixels(QSize(1215, 495)));

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Twips::toPixelsY(105));
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdExit);
    buttons->addStretch();
    // On a screen too low for the whole editor, the editor scrolls (to the
    // box that has the focus) rather than running off the screen.
    auto* scrIdentity = new QScrollArea(this);
    scrIdentity->setObjectName(QStringLiteral("scrIdentity"));
    scrIdentity->setFrameShape(QFrame::NoFrame);
    scrIdentity->setFocusPolicy(Qt::NoFocus);
    scrIdentity->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrIdentity->setWidget(ucIdentityUI);
    // The scroll area is the editor's width plus a vertical scroll bar, so the bar never covers
    // the boxes and horizontal scrolling is never needed.
    scrIdentity->setMinimumWidth(ucIdentityUI->width() +
                                 scrIdentity->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrIdentity));
    // The scroll area is never taller than the editor, so no empty band appears below the last box
    // when the window is tall.
    scrIdentity->setMaximumHeight(ucIdentityUI->height());
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, Twips::toPixelsX(45), 0);
    layout->setHorizontalSpacing(Twips::toPixelsX(120));
    layout->setVerticalSpacing(Twips::toPixelsY(60));
    layout->addWidget(txtMessage, 0, 0);
    layout->addWidget(scrIdentity, 1, 0);
    layout->addLayout(buttons, 0, 1, 2, 1);
    // The editor takes its whole height first; the message the rest.
    layout->setRowStretch(0, 1);
    layout->setRowStretch(1, 1000);
    // The dialog opens at 7380 by 7800 twips, or at the layout's minimum where that is larger, so
    // no control starts clipped.
    resize(Twips::toPixels(QSize(7380, 7800)).expandedTo(layout->minimumSize()));
    // Down the editor's boxes, then the buttons; the message last.
    setTabOrder(ucIdentityUI, cmdSave);
    setTabOrder(cmdSave, cmdExit);
    setTabOrder(cmdExit, txtMessage);

    connectGuarded(cmdSave, &QPushButton::clicked, this, QStringLiteral("ZozedizIZ::frmIdentity.cmdSave_Click"),
                   [this] { cmdSave_Click(); });
    // OK only asks to close: accept goes through done, so the dialog stays open while the form
    // still lacks identity information.
    connectGuarded(cmdExit, &QPushButton::clicked, this, QStringLiteral("ZozedizIZ::frmIdentity.cmdExit_Click"),
                   [this] { accept(); });
}

// Both values are only stored; Form_Load reads them, so Initialize must come before ShowModal.
void frmIdentity::Initialize(qint32 eFormType, const QString& strMessage) {
    m_formType = eFormType;
    m_message = strMessage;
}

void frmIdentity::ShowModal() {
    // The dialog loads at each showing, so showing it again re-reads the current identity and
    // message.
    Form_Load();
    Vezedad::Ui::ExecModal(*this);
}

void frmIdentity::Form_Load() {
    Vezedad::Ui::GuardShowError(
        QStringLiteral("ZozedizIZ::frmIdentity.Form_Load"),
        [this] {
            // The boxes edit the shared report model's identity directly; the dialog keeps no
            // copy.
            ucIdentityUI->Initialize(Vezedad::Globals::ZelReport().Identity());
            SetBackColor();
            UpdateMessage();
        },
        this);
}

void frmIdentity::SetBackColor() {
    Vezedad::Ui::SetBackColor(*this);
    SetTextBoxBackColor(*txtMessage);
}

// The caller's text, then what opening this form type still lacks, then a fixed line, all joined
// by CR LF. The dialog rebuilds this at load and at each refused close, so the list shrinks as
// boxes are filled.
void frmIdentity::UpdateMessage() {
    txtMessage->setPlainText(m_message + QStringLiteral("\r\n") +
                             Globals::Utilities().MissingInfoDisplay(uaOpenForm, m_formType) +
                             QStringLiteral("\r\nInclude contact information if missing."));
}

// The identity holds what the boxes show: this only tells what the focused
// box's rule says of its text, as leaving it would.
void frmIdentity::ValidateEntries() { ucIdentityUI->Validate(); }

// Save neither closes the dialog nor checks completeness, so an incomplete identity can still be
// saved.
void frmIdentity::cmdSave_Click() {
    ValidateEntries();
    Vezedad::Globals::ZelReport().Identity()->Save();
}

// Returns true when the dialog may close. The focused box is checked first, so the user hears of a
// bad entry before the decision. While the form still needs identity information, the message is
// refreshed to show what remains, and false keeps the dialog open.
bool frmIdentity::Form_QueryUnload() {
    ValidateEntries();
    if (!Globals::Utilities().NeedsIdentity(m_formType)) return true;
    UpdateMessage();
    return false;
}

// done is reached by accept and by reject, and so by OK, Escape and the close box alike. If the
// check fails with an error, mayClose stays false and the dialog stays open.
void frmIdentity::done(int result) {
    bool mayClose = false;
    Vezedad::Ui::GuardShowError(
        QStringLiteral("ZozedizIZ::frmIdentity.Form_QueryUnload"), [&] { mayClose = Form_QueryUnload(); }, this);
    if (mayClose) QDialog::done(result);
}

} // namespace ZozedizIZ
