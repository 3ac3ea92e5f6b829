#include "support/TestSupport.h"
#include "support/UiScript.h"

#include "IdentityFields.h"

#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/Validator.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/IdentityUI.h"
#include "ZozedizIZ/shell/Utilities.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

using TestSupport::raisedBy;
using TestSupport::UiScript;
using ZozedizIZ::IdentityUI;

namespace {

Vezedad::Identity& identity() { return *Vezedad::Globals::ZelReport().Identity(); }

using Fields = TestSupport::IdentityFields;
using TestSupport::setIdentity;

QString identityFile() { return QDir(Vezedad::Globals::ZelReport().ReportPath()).filePath("identity.txt"); }

QLineEdit* box(const QWidget& parent, const char* name) {
    auto* found = parent.findChild<QLineEdit*>(QLatin1String(name));
    if (!found) qWarning("no box %s", name);
    return found;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

// Puts the focus in a box as a click would, and lets the check of the box
// it left run.
void focusBox(QLineEdit* box) {
    // A window manager activates a window it shows; here the test does.
    if (!box->window()->isActiveWindow()) {
        box->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box->window()));
    }
    box->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(box->hasFocus());
    settle();
}

// The control in a window of its own, shown and active, so that the focus
// and the leave-checks work as for a user.
struct Host {
    QWidget window;
    IdentityUI* ui = new IdentityUI(&window);
    QPushButton* other = new QPushButton(QStringLiteral("Other"), &window);

    Host() {
        window.setObjectName(QStringLiteral("frmHost"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(ui);
        layout->addWidget(other);
    }
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

const QString kCrLf = QStringLiteral("\r\n");
const QString kAnyId = QStringLiteral(
    "Enter at least one of {Business Registration Number, Certification ID, or Commercial Permit Number}");

} // namespace

class tst_identityui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Vezedad::Globals::ZelReport().ChangeReportYear(2024); }
    void init() { setIdentity({}); }
    void cleanupTestCase() { ZozedizIZ::Globals::Release(); }

    void completenessRules_data() {
        QTest::addColumn<qint32>("action");
        QTest::addColumn<qint32>("formType");
        QTest::addColumn<QStringList>("fields"); // busReg, certId, permit, applName, contact, phone, email
        QTest::addColumn<QString>("missing");
        const QStringList empty(7);
        const QStringList contact{{}, {}, {}, {}, "Jo", "555", "jo@example.com"};
        using namespace ZozedizIZ;
        QTest::newRow("open, no form") << qint32(uaOpenForm) << 0 << empty << "Select a form to open" + kCrLf;
        QTest::newRow("open, application forms")
            << qint32(uaOpenForm) << 3 << QStringList{"12345", "C1234567", "R12345", "Al", "Jo", "5", "e"}
            << "Select a form to open" + kCrLf;
        QTest::newRow("open, all forms") << qint32(uaOpenForm) << 15 << empty << "Select a form to open" + kCrLf;
        QTest::newRow("open, identity type") << qint32(uaOpenForm) << 16 << empty << "Select a form to open" + kCrLf;
        QTest::newRow("Form 26, short id, no name")
            << qint32(uaOpenForm) << 1 << QStringList{{}, "C123456", {}, {}, {}, {}, {}}
            << "Certification ID" + kCrLf + "Applicator Name" + kCrLf;
        QTest::newRow("Form 26, id and name, no contact")
            << qint32(uaOpenForm) << 1 << QStringList{{}, "C1234567", {}, "Al", {}, {}, {}} << QString();
        QTest::newRow("Form 26, id without name")
            << qint32(uaOpenForm) << 1 << QStringList{"12345", "C1234567", "R12345", {}, "Jo", "5", "e"}
            << "Applicator Name" + kCrLf;
        QTest::newRow("Form 26A, registration number alone")
            << qint32(uaOpenForm) << 2 << QStringList{"12345", {}, {}, {}, {}, {}, {}} << QString();
        QTest::newRow("Form 26A, permit alone")
            << qint32(uaOpenForm) << 2 << QStringList{{}, {}, "R12345", {}, {}, {}, {}} << QString();
        QTest::newRow("Form 26A, every id one short")
            << qint32(uaOpenForm) << 2 << QStringList{"1234", "C123456", "R1234", "Al", "Jo", "5", "e"}
            << kAnyId + kCrLf;
        QTest::newRow("Form 25, short permit, all else there")
            << qint32(uaOpenForm) << 8 << QStringList{"12345", "C1234567", "R1234", "Al", "Jo", "5", "e"}
            << "Commercial Permit Number" + kCrLf;
        QTest::newRow("Form 27, permit") << qint32(uaOpenForm) << 4 << QStringList{{}, {}, "R12345", {}, {}, {}, {}}
                                         << QString();
        QTest::newRow("upload, no ids, no phone")
            << qint32(uaUpload) << 0 << QStringList{{}, {}, {}, {}, "Jo", {}, "jo@example.com"}
            << kAnyId + kCrLf + "Phone Number" + kCrLf;
        QTest::newRow("upload, id without name")
            << qint32(uaUpload) << 8 << QStringList{{}, "C1234567", {}, {}, "Jo", "5", "e"}
            << "Applicator Name" + kCrLf;
        QTest::newRow("exit, short id, nothing else")
            << qint32(uaExit) << 0 << QStringList{{}, "C123456", {}, {}, {}, {}, {}}
            << kAnyId + kCrLf + "Contact Name" + kCrLf + "Phone Number" + kCrLf + "Email Address" + kCrLf;
        QTest::newRow("exit, registration number and contact") << qint32(uaExit) << 0 << [&] {
            QStringList f = contact;
            f[0] = "12345";
            return f;
        }() << QString();
        QTest::newRow("unknown action") << 7 << 1 << empty << QString();
    }

    // The missing lines in their order, each ended by CR LF; the dialog's
    // check agrees for every form type.
    void completenessRules() {
        QFETCH(qint32, action);
        QFETCH(qint32, formType);
        QFETCH(QStringList, fields);
        QFETCH(QString, missing);
        setIdentity({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
        ZozedizIZ::Utilities& rules = ZozedizIZ::Globals::Utilities();
        QCOMPARE(&rules, &ZozedizIZ::modGlobals::Utilities());
        QCOMPARE(rules.MissingInfoDisplay(action, formType), missing);
        if (action == ZozedizIZ::uaOpenForm) QCOMPARE(rules.NeedsIdentity(formType), !missing.isEmpty());
    }

    // A form type that no identity can satisfy would keep the dialog open
    // for ever: it is refused before anything is shown.
    void editIdentityRefusesAFormTypeThatIsNoSingleForm_data() {
        QTest::addColumn<qint32>("formType");
        QTest::newRow("none") << 0;
        QTest::newRow("application") << 3;
        QTest::newRow("all") << 15;
        QTest::newRow("identity") << 16;
    }

    void editIdentityRefusesAFormTypeThatIsNoSingleForm() {
        QFETCH(qint32, formType);
        const Vezedad::ErrorInfo e =
            raisedBy([&] { ZozedizIZ::Globals::Utilities().EditIdentity(formType, QStringLiteral("Why")); });
        QCOMPARE(e.Number(), 380);
        QCOMPARE(e.Description(), QStringLiteral("Form type (%1) not one of the known values.").arg(formType));
        QCOMPARE(e.Source(), QStringLiteral("ZozedizIZ::Utilities.EditIdentity"));
    }

    void keyFiltersActOnTypedKeysOnly_data() {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("permit: r upper-cased, x dropped") << "txtPermitNumber"
                                                          << "r1x2"
                                                          << "R12";
        QTest::newRow("permit: six at most") << "txtPermitNumber"
                                             << "R12345x67"
                                             << "R12345";
        QTest::newRow("permit: blank, dash and other letters") << "txtPermitNumber"
                                                               << "a -b1"
                                                               << "1";
        QTest::newRow("registration: digits only") << "txtBusRegNum"
                                                   << "1a2 3-4r5"
                                                   << "12345";
        QTest::newRow("certification id takes any key") << "txtCertId"
                                                        << "c12x"
                                                        << "c12x";
    }

    void keyFiltersActOnTypedKeysOnly() {
        QFETCH(QString, boxName);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        IdentityUI ui;
        QLineEdit* target = box(ui, qPrintable(boxName));
        QTest::keyClicks(target, typed);
        QCOMPARE(target->text(), expected);
        // Backspace is a control key and always passes.
        QTest::keyClick(target, Qt::Key_Backspace);
        QCOMPARE(target->text(), expected.chopped(1));
    }

    // A paste is not a typed key: its text stays, and the registration flag
    // looks at the length alone.
    void aPasteIsNotFiltered() {
        IdentityUI ui;
        QSignalSpy statuses(&ui, &IdentityUI::IdStatusChanged);
        QApplication::clipboard()->setText(QStringLiteral("12a45"));
        QTest::keyClick(box(ui, "txtBusRegNum"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box(ui, "txtBusRegNum")->text(), QStringLiteral("12a45"));
        QVERIFY(ui.StatusBusReg());
        QApplication::clipboard()->setText(QStringLiteral("x1"));
        QTest::keyClick(box(ui, "txtPermitNumber"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box(ui, "txtPermitNumber")->text(), QStringLiteral("x1"));
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(statuses.at(0), (QList<QVariant>{3, true}));
    }

    // Each flag changes, and is announced, exactly when its box reaches or
    // leaves a complete value.
    void statusesFollowTheBoxes() {
        IdentityUI ui;
        QSignalSpy statuses(&ui, &IdentityUI::IdStatusChanged);
        auto typeInto = [&](const char* name, const QString& keys) { QTest::keyClicks(box(ui, name), keys); };
        auto lastStatus = [&] { return statuses.isEmpty() ? QList<QVariant>() : statuses.takeFirst(); };

        typeInto("txtCertId", QStringLiteral("C123456"));
        QCOMPARE(statuses.count(), 0);
        typeInto("txtCertId", QStringLiteral("7"));
        QCOMPARE(lastStatus(), (QList<QVariant>{4, true}));
        QVERIFY(ui.StatusCertId());
        QTest::keyClick(box(ui, "txtCertId"), Qt::Key_Backspace);
        QCOMPARE(lastStatus(), (QList<QVariant>{4, false}));
        // Eight characters that the validator refuses.
        box(ui, "txtCertId")->setText(QStringLiteral("X1234567"));
        QCOMPARE(statuses.count(), 0);
        QVERIFY(!ui.StatusCertId());

        typeInto("txtApplName", QStringLiteral("   "));
        QCOMPARE(statuses.count(), 0);
        typeInto("txtApplName", QStringLiteral("J"));
        QCOMPARE(lastStatus(), (QList<QVariant>{37, true}));

        typeInto("txtPermitNumber", QStringLiteral("R1234"));
        QCOMPARE(statuses.count(), 0);
        typeInto("txtPermitNumber", QStringLiteral("5"));
        QCOMPARE(lastStatus(), (QList<QVariant>{5, true}));
        box(ui, "txtPermitNumber")->clear();
        QCOMPARE(lastStatus(), (QList<QVariant>{5, false}));

        // A host may set a flag itself; an unchanged value says nothing.
        ui.setStatusBusReg(false);
        QCOMPARE(statuses.count(), 0);
        ui.setStatusBusReg(true);
        QCOMPARE(lastStatus(), (QList<QVariant>{3, true}));

        // Whatever its host does, the control keeps its size.
        const QSize size = ui.size();
        ui.resize(size / 2);
        QCOMPARE(ui.size(), size);
    }

    // Loading fills the boxes, and the flags follow; loading empty fields
    // into empty boxes changes nothing. The identity's own changes, one field
    // or all of them, come back into the boxes.
    void boxesFollowTheIdentity() {
        IdentityUI ui;
        QSignalSpy statuses(&ui, &IdentityUI::IdStatusChanged);
        ui.Initialize();
        QCOMPARE(statuses.count(), 0);

        setIdentity({"12345", "C1234567", "R12345", "Al Roe", "Jo", "555", "jo@example.com"});
        QCOMPARE(box(ui, "txtCertId")->text(), QStringLiteral("C1234567"));
        QCOMPARE(box(ui, "txtEmail")->text(), QStringLiteral("jo@example.com"));
        QCOMPARE(box(ui, "txtBusinessName")->text(), QStringLiteral("Business"));
        QCOMPARE(statuses.count(), 4);
        QCOMPARE(statuses.at(0), (QList<QVariant>{37, true}));
        QCOMPARE(statuses.at(1), (QList<QVariant>{3, true}));
        QCOMPARE(statuses.at(2), (QList<QVariant>{4, true}));
        QCOMPARE(statuses.at(3), (QList<QVariant>{5, true}));

        identity().setPhone(QStringLiteral("609-555-0100"));
        QCOMPARE(box(ui, "txtPhone")->text(), QStringLiteral("609-555-0100"));
        identity().setSalesPermitNumber(QString());
        QCOMPARE(box(ui, "txtPermitNumber")->text(), QString());
        QVERIFY(!ui.StatusPermit());

        // A clone is edited on its own; the shared identity is not touched.
        Vezedad::IdentityPtr clone = identity().Clone();
        ui.Initialize(clone);
        identity().setPhone(QStringLiteral("111"));
        QCOMPARE(box(ui, "txtPhone")->text(), QStringLiteral("609-555-0100"));
    }

    // A box is its field's value at every keystroke, typed or pasted, in
    // every box; leaving it only tells what the rule says of the text, once
    // each time it is left, and the user goes on. Only a character the
    // identity file cannot keep is refused as it comes: the box keeps what it
    // held and the user hears why. A character the field held already (a
    // tab read from the file) stays as the user types around it.
    void theBoxIsTheValue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("business name") << "txtBusinessName" << qint32(Vezedad::idBusinessName) << "Acme Lawn";
        QTest::newRow("registration number") << "txtBusRegNum" << qint32(Vezedad::idBusRegNumber) << "123";
        QTest::newRow("permit number") << "txtPermitNumber" << qint32(Vezedad::idCommercialSalesPermit) << "R12";
        QTest::newRow("certification id") << "txtCertId" << qint32(Vezedad::idCertificationId) << "C12";
        QTest::newRow("applicator name") << "txtApplName" << qint32(Vezedad::idApplicatorName) << "Al Roe";
        QTest::newRow("contact name") << "txtContact" << qint32(Vezedad::idContactName) << "Jo Roe";
        QTest::newRow("phone") << "txtPhone" << qint32(Vezedad::idPhone) << "555-01";
        QTest::newRow("e-mail") << "txtEmail" << qint32(Vezedad::idEmail) << "nope";
    }
    void theBoxIsTheValue() {
        QFETCH(QString, name);
        QFETCH(qint32, field);
        QFETCH(QString, typed);
        Host host;
        host.ui->Initialize();
        QVERIFY(host.show());
        QLineEdit* edit = box(*host.ui, qPrintable(name));
        focusBox(edit);
        edit->selectAll();
        for (const QChar c : typed) {
            QTest::keyClicks(edit, QString(c));
            QCOMPARE(identity().GetPropertyValue(field), edit->text());
        }
        QCOMPARE(edit->text(), typed);

        // Leaving tells a refused text once, and the focus goes on.
        QString refusal;
        Vezedad::Ui::Guard([&] { identity().CheckPropertyValue(field, typed); },
                           [&](const Vezedad::ErrorInfo& e) { refusal = e.Description(); });
        {
            UiScript ui;
            if (!refusal.isEmpty()) ui.expectBox();
            host.ui->Validate();
            host.ui->Validate();
            QTest::keyClick(edit, Qt::Key_Tab);
            QTRY_VERIFY(!edit->hasFocus());
            settle();
            QCOMPARE(ui.boxes().size(), refusal.isEmpty() ? 0 : 1);
            if (!refusal.isEmpty()) QCOMPARE(ui.boxes().at(0).prompt, refusal);
        }
        QCOMPARE(identity().GetPropertyValue(field), typed);

        // A character the file cannot keep, typed or pasted: refused, told.
        focusBox(edit);
        edit->end(false);
        const QString bar = QStringLiteral("|");
        {
            UiScript ui;
            ui.expectBox();
            if (name == QLatin1String("txtBusRegNum") || name == QLatin1String("txtPermitNumber"))
                edit->insert(bar); // the key filter drops a typed one
            else
                QTest::keyClicks(edit, bar);
            QCOMPARE(edit->text(), typed);
            // Told once the key is done.
            QTRY_COMPARE(ui.boxes().size(), 1);
            QVERIFY2(ui.boxes().at(0).prompt.contains(QStringLiteral("\"|\"")), qPrintable(ui.boxes().at(0).prompt));
            ui.expectBox();
            QApplication::clipboard()->setText(QStringLiteral("a\"b"));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(edit->text(), typed);
            QTRY_COMPARE(ui.boxes().size(), 2);
        }
        QCOMPARE(identity().GetPropertyValue(field), typed);

        // A tab the field held already stays, and the edit is taken.
        const QString held = QStringLiteral("4\t5");
        const auto stored = [&] {
            QStringList parts(15);
            const QHash<qint32, int> place{{Vezedad::idBusinessName, 0},    {Vezedad::idBusRegNumber, 1},
                                           {Vezedad::idCertificationId, 2}, {Vezedad::idCommercialSalesPermit, 3},
                                           {Vezedad::idPhone, 4},           {Vezedad::idContactName, 5},
                                           {Vezedad::idApplicatorName, 11}, {Vezedad::idEmail, 12}};
            parts[place.value(field)] = held;
            parts[13] = QStringLiteral("ENDOFIDENTITY");
            return parts.join(QLatin1Char('|'));
        }();
        identity().SetPropertyValue(Vezedad::idAll, stored);
        QCOMPARE(edit->text(), held);
        focusBox(edit);
        edit->end(false);
        {
            UiScript ui;
            QTest::keyClicks(edit, QStringLiteral("6"));
            QApplication::clipboard()->setText(QStringLiteral("\t"));
            ui.expectBox(); // a second tab is the user's own: refused
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            QTRY_COMPARE(ui.boxes().size(), 1);
        }
        QCOMPARE(edit->text(), held + QStringLiteral("6"));
        QCOMPARE(identity().GetPropertyValue(field), held + QStringLiteral("6"));
    }

    // A keystroke that would make a value the identity file gives back as
    // other text is refused as it comes, typed inside the text, told with
    // the reason, and the box keeps what it held: a comma in the applicator
    // name (a read reorders "last, first"), text whose bytes a read takes
    // for UTF-8.
    void aValueThatWouldReadBackOtherwiseIsRefusedAsTyped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("place"); // the stored line's field
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::newRow("comma") << "txtApplName" << 11 << "Jane Doe" << 4 << ","
                               << "Applicator Name may not hold a comma: a read of the identity file takes \"Jane, "
                                  "Doe\" for last name, first name and gives it back as \"Doe Jane\".";
        QTest::newRow("\u00C3\u00A9") << "txtBusinessName" << 0 << "JOS\u00C3 LUIS" << 4 << "\u00A9"
                                      << "Business Name holds \"JOS\u00C3\u00A9 LUIS\", which a later read would take "
                                         "for UTF-8 text and give back as \"JOS\u00E9 LUIS\"";
    }
    void aValueThatWouldReadBackOtherwiseIsRefusedAsTyped() {
        QFETCH(QString, name);
        QFETCH(int, place);
        QFETCH(QString, held);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, told);
        QStringList parts(15);
        parts[place] = held;
        parts[13] = QStringLiteral("ENDOFIDENTITY");
        identity().SetPropertyValue(Vezedad::idAll, parts.join(QLatin1Char('|')));
        Host host;
        host.ui->Initialize();
        QVERIFY(host.show());
        QLineEdit* edit = box(*host.ui, qPrintable(name));
        focusBox(edit);
        edit->setCursorPosition(cursor);
        {
            UiScript ui;
            ui.expectBox();
            QTest::keyClicks(edit, typed);
            // The message comes once the key is done.
            QTRY_COMPARE(ui.boxes().size(), 1);
            QVERIFY2(ui.boxes().at(0).prompt.contains(told), qPrintable(ui.boxes().at(0).prompt));
        }
        QCOMPARE(edit->text(), held);
        QCOMPARE(identity().GetPropertyValue(place == 11 ? Vezedad::idApplicatorName : Vezedad::idBusinessName), held);
        // The text takes other keys there as before.
        edit->setCursorPosition(cursor);
        QTest::keyClicks(edit, QStringLiteral("X"));
        QCOMPARE(edit->text(), held.left(cursor) + QStringLiteral("X") + held.mid(cursor));
    }

    // The boxes come in Tab order down the control, each named by its label
    // for a screen reader; the two labelled "Name" are told apart by their
    // frames.
    void tabRunsDownTheControl() {
        Host host;
        QVERIFY(host.show());
        const char* order[] = {"txtBusinessName", "txtBusRegNum", "txtPermitNumber", "txtCertId",
                               "txtApplName",     "txtContact",   "txtPhone",        "txtEmail"};
        const char* heard[] = {"Business Name",
                               "Business/Agency Registration Number",
                               "Commercial Sales Permit Number",
                               "Certification ID",
                               "Primary Applicator Name",
                               "Contact Person Name",
                               "Phone Number",
                               "Email Address"};
        box(*host.ui, order[0])->setFocus();
        for (int i = 0; i < 8; ++i) {
            const char* name = order[i];
            QCOMPARE(TestSupport::accessibleName(box(*host.ui, name)), QLatin1String(heard[i]));
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QLatin1String(name));
            const QList<QLabel*> labels = host.ui->findChildren<QLabel*>();
            QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                                [](const QLabel* l) { return l->buddy() == QApplication::focusWidget(); }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
        }
        QTRY_VERIFY(host.other->hasFocus());
    }

    // Matching, the control and its frames take the host's colour and follow
    // it; otherwise they keep the system's button face.
    void backColorFollowsTheHost() {
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette red = host.palette();
        red.setColor(QPalette::Window, Qt::red);
        host.setPalette(red);
        auto* ui = new IdentityUI(&host);
        const QColor face = QApplication::palette().color(QPalette::Button);
        QCOMPARE(ui->palette().color(QPalette::Window), face);
        QSignalSpy changed(ui, &IdentityUI::MatchFormBackColorChanged);
        ui->setMatchFormBackColor(true);
        ui->setMatchFormBackColor(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ui->palette().color(QPalette::Window), QColor(Qt::red));
        QPalette blue = host.palette();
        blue.setColor(QPalette::Window, Qt::blue);
        host.setPalette(blue);
        QCOMPARE(ui->palette().color(QPalette::Window), QColor(Qt::blue));
        QCOMPARE(ui->findChild<QGroupBox*>("fraContact")->palette().color(QPalette::Window), QColor(Qt::blue));
        ui->setMatchFormBackColor(false);
        QCOMPARE(ui->palette().color(QPalette::Window), face);
    }

    // The dialog lists what the form needs and will not close until nothing
    // is missing; then the identity is saved.
    void identityDialogClosesOnlyWhenComplete() {
        QFile::remove(identityFile());
        const QString expected = QStringLiteral("Please complete the identity.\r\nCertification ID\r\nApplicator "
                                                "Name\r\n\r\nInclude contact information if missing.");
        UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("frmIdentity"));
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Identity Information"));
            auto* message = dialog.findChild<QPlainTextEdit*>("txtMessage");
            QVERIFY(message->isReadOnly());
            QCOMPARE(message->toPlainText(), QString(expected).replace(kCrLf, QStringLiteral("\n")));
            auto* ok = dialog.findChild<QPushButton*>("cmdExit");
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            QCOMPARE(ok->toolTip(), QStringLiteral("Save and Exit"));
            QVERIFY(ok->isDefault());
            // Where the screen has room, the whole editor shows: it scrolls
            // only on a low screen.
            auto* editor = dialog.findChild<QScrollArea*>("scrIdentity");
            QVERIFY(!editor->verticalScrollBar()->isVisible());
            QCOMPARE(editor->viewport()->height(), editor->widget()->height());

            // OK, the close box and Esc all leave it open.
            QTest::mouseClick(ok, Qt::LeftButton);
            dialog.close();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(dialog.isVisible());
            QCOMPARE(message->toPlainText(), QString(expected).replace(kCrLf, QStringLiteral("\n")));

            // Typed into the boxes, the last still being edited: Enter (OK)
            // takes it.
            focusBox(box(dialog, "txtCertId"));
            QTest::keyClicks(box(dialog, "txtCertId"), QStringLiteral("C1234567"));
            QLineEdit* name = box(dialog, "txtApplName");
            focusBox(name);
            QTest::keyClicks(name, QStringLiteral("Al Roe"));
            QTest::keyClick(name, Qt::Key_Return);
            QTRY_VERIFY(!dialog.isVisible());
        });
        ZozedizIZ::Globals::Utilities().EditIdentity(Vezedad::zfotForm26,
                                                     QStringLiteral("Please complete the identity."));
        QCOMPARE(identity().CertificationId(), QStringLiteral("C1234567"));
        QCOMPARE(identity().ApplicatorName(), QStringLiteral("Al Roe"));
        QVERIFY(TestSupport::readFile(identityFile()).contains("|C1234567|"));
    }

    // The dialog's boxes are the identity too: Save pressed by a screen
    // reader (no focus moves, no box is left) saves the text typed a moment
    // ago, telling the focused box's rule; a click on Save leaves the box,
    // tells it once and saves; Enter (OK) tells a changed text again and
    // closes a form whose needs are met, the typed text kept.
    void identityDialogSavesWhatTheBoxesHold() {
        setIdentity({{}, {}, QStringLiteral("R12345"), {}, {}, {}, {}});
        QFile::remove(identityFile());
        UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            QLineEdit* email = box(dialog, "txtEmail");
            focusBox(email);
            QTest::keyClicks(email, QStringLiteral("nope"));
            auto* save = dialog.findChild<QPushButton*>("cmdSave");
            ui.expectBox(); // Save tells what the focused box's rule says
            QAccessibleInterface* pressed = QAccessible::queryAccessibleInterface(save);
            QVERIFY(pressed && pressed->actionInterface());
            pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY(TestSupport::readFile(identityFile()).contains("|nope|"));
            QVERIFY(email->hasFocus());

            QTest::keyClick(email, Qt::Key_S);
            ui.expectBox(); // told when Save's click leaves the box
            QTest::mouseClick(save, Qt::LeftButton);
            settle();
            QVERIFY(TestSupport::readFile(identityFile()).contains("|nopes|"));
            QVERIFY(dialog.isVisible());

            focusBox(email);
            QTest::keyClick(email, Qt::Key_T);
            ui.expectBox(); // told again for the new text, and the dialog closes
            QTest::keyClick(email, Qt::Key_Return);
            QTRY_VERIFY(!dialog.isVisible());
        });
        ZozedizIZ::Globals::Utilities().EditIdentity(Vezedad::zfotForm25, QStringLiteral("Form 25"));
        QCOMPARE(ui.boxes().size(), 3);
        for (const auto& told : ui.boxes())
            QCOMPARE(told.prompt, Vezedad::Globals::Validator().ValidateField(17, QStringLiteral("nope"))->Message());
        QCOMPARE(identity().Email(), QStringLiteral("nopest"));
        QVERIFY(TestSupport::readFile(identityFile()).contains("|nopest|"));
    }

    // The dialog's boxes, the Control Center's control, show a stored value
    // whole: Tab through every box, Save, and the file keeps its bytes; a
    // stored value its rule refuses is told, and stays until the user types
    // another. Closing saves what the user changed, and only that.
    void identityDialogKeepsStoredValues_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QByteArray>("closed"); // the file after a valid id is typed and OK closes
        const auto refused = [](qint32 field, const QString& value) {
            return Vezedad::Globals::Validator().ValidateField(field, value, 0)->Message();
        };
        QTest::newRow("numbers too long")
            << "long-numbers.txt"
            << QStringList{refused(Vezedad::idBusRegNumber, QStringLiteral("1234567")),
                           refused(Vezedad::idCommercialSalesPermit, QStringLiteral("R123456")),
                           refused(Vezedad::idCertificationId, QStringLiteral("C12345678"))}
            << QByteArray("ACME LAWN CARE|1234567|C7654321|R123456|609-555-0100|Jo Roe|||||1234567R123456C7654321|"
                          "Al Roe|jo@example.com|ENDOFIDENTITY|\r\n");
        QTest::newRow("contact and phone of 60") << "long-contact.txt" << QStringList() << QByteArray();
    }
    void identityDialogKeepsStoredValues() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, told);
        QFETCH(QByteArray, closed);
        const QByteArray bytes = TestSupport::readFile(QStringLiteral(TEST_DATA_DIR "/identity/") + fixture);
        TestSupport::writeFile(identityFile(), bytes);
        QVERIFY(identity().Read());
        UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            const char* order[] = {"txtBusinessName", "txtBusRegNum", "txtPermitNumber", "txtCertId",
                                   "txtApplName",     "txtContact",   "txtPhone",        "txtEmail"};
            QCOMPARE(box(dialog, "txtContact")->text(), identity().ContactName());
            QCOMPARE(box(dialog, "txtCertId")->text(), identity().CertificationId());
            for (qsizetype i = 0; i < told.size(); ++i) ui.expectBox();
            focusBox(box(dialog, order[0]));
            for (const char* name : order) {
                QCOMPARE(QApplication::focusWidget(), box(dialog, name));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                settle();
            }
            QTest::mouseClick(dialog.findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
            QCOMPARE(TestSupport::readFile(identityFile()), bytes);
            if (!closed.isEmpty()) {
                // Typed, the limit holds: the ninth character goes nowhere.
                QLineEdit* certId = box(dialog, "txtCertId");
                focusBox(certId);
                certId->selectAll();
                QTest::keyClicks(certId, QStringLiteral("C76543210"));
                QCOMPARE(certId->text(), QStringLiteral("C7654321"));
            }
            QTest::mouseClick(dialog.findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
            QTRY_VERIFY(!dialog.isVisible());
        });
        ZozedizIZ::Globals::Utilities().EditIdentity(Vezedad::zfotForm26, QStringLiteral("Why"));
        QStringList prompts;
        for (const auto& shown : ui.boxes()) prompts << shown.prompt;
        QCOMPARE(prompts, told);
        QCOMPARE(TestSupport::readFile(identityFile()), closed.isEmpty() ? bytes : closed);
    }

    // A save that fails is shown by Save, and the save after the dialog
    // closes raises it to the caller.
    void identityDialogShowsAFailedSave() {
        setIdentity({{}, {}, QStringLiteral("R12345"), {}, {}, {}, {}});
        QFile::remove(identityFile());
        QVERIFY(QDir().mkpath(identityFile())); // a folder where the file must go
        UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            ui.expectBox();
            QTest::mouseClick(dialog.findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(dialog.findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
        });
        const Vezedad::ErrorInfo e =
            raisedBy([] { ZozedizIZ::Globals::Utilities().EditIdentity(Vezedad::zfotForm27, QString()); });
        QVERIFY(QDir().rmdir(identityFile()));
        QVERIFY(e.Number() != 0);
        QVERIFY2(ui.boxes().at(0).prompt.contains(QStringLiteral("\nIn ZozedizIZ::frmIdentity.cmdSave_Click\n-->")),
                 qPrintable(ui.boxes().at(0).prompt));
    }
};

QTEST_MAIN(tst_identityui)
#include "tst_identityui.moc"
