/*
 * Builds a small about dialog with an icon on the left, a column of plain-text labels beside it,
 * and an OK button at the bottom right that accepts the dialog. The constructor creates the
 * widgets and layouts, then calls Form_Load to apply the shared background colour. A caller fills
 * the dialog afterwards through LoadInfo, which sets the window title, the label texts, the
 * picture and the window icon. Each call to LoadInfo overwrites what the previous call set.
 */
#include "ZozedizIZ/shell/frmAbout.h"

#include "Vezedad/ui/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZozedizIZ {

namespace {
// The side of the square icon, in pixels: it fixes the label's size and sets the pixmap size
// requested in LoadInfo, so the picture fills the label exactly.
constexpr int kIconPixels = 48;
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    const QFont arial = Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 9.75);
    setFont(arial);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(kIconPixels, kIconPixels);
    imgIcon->setAlignment(Qt::AlignCenter);
    // Every text label is plain text, so markup in a product string shows literally; it wraps, and
    // it can be selected with the mouse.
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    lblTitle = label("lblTitle");
    // Only the title overrides the dialog's 9.75 font with a larger bold one.
    lblTitle->setFont(Vezedad::Ui::NamedFont(QStringLiteral("Arial"), 12.0, true));
    lblProductName = label("lblProductName");
    lblDescription = label("lblDescription");
    lblVersion = label("lblVersion");
    lblCompany = label("lblCompany");
    lblContact = label("lblContact");
    lblCopyright = label("lblCopyright");
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Default, so Enter anywhere in the dialog presses OK and accepts.
    cmdOK->setDefault(true);

    auto* texts = new QVBoxLayout;
    for (QLabel* l : {lblTitle, lblProductName, lblDescription, lblVersion, lblCompany, lblContact, lblCopyright})
        texts->addWidget(l);
    auto* top = new QHBoxLayout;
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    // Stretch 1 gives all extra width to the text column; the icon keeps its fixed size and stays
    // at the top.
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    Form_Load();
}

QIcon frmAbout::LibraryIcon() { return QIcon(QStringLiteral(":/ZozedizIZ/RUR")); }

void frmAbout::Form_Load() { Vezedad::Ui::SetBackColor(*this); }

void frmAbout::LoadInfo(const QString& strTitle, const QString& strProductName, const QString& strDescription,
                        const QString& strVersion, const QString& strCompany, const QString& strContact,
                        const QString& strCopyright, const QIcon& objIcon) {
    setWindowTitle(QStringLiteral("About ") + strTitle);
    lblTitle->setText(strTitle);
    lblProductName->setText(strProductName);
    lblDescription->setText(strDescription);
    lblVersion->setText(QStringLiteral("Version ") + strVersion);
    lblCompany->setText(strCompany);
    lblContact->setText(QStringLiteral("Contact ") + strContact);
    // lblVersion and lblContact are left out of the loop below because their "Version " and
    // "Contact " prefixes keep them non-empty even when the arguments are empty.
    lblCopyright->setText(strCopyright);
    // An empty text has nothing to select: the focus never lands on nothing,
    // which a screen reader could only call nameless.
    for (QLabel* l : {lblTitle, lblProductName, lblDescription, lblCompany, lblCopyright})
        l->setTextInteractionFlags(l->text().isEmpty() ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    // A null icon falls back to the library's resource icon, so the label and the window are never
    // left without a picture.
    const QIcon icon = objIcon.isNull() ? LibraryIcon() : objIcon;
    imgIcon->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
    setWindowIcon(icon);
}

} // namespace ZozedizIZ
