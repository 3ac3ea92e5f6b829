#include "support/FilingService.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/UiScript.h"

#include "IdentityFields.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Cp1252.h"
#include "Vezedad/foundation/Documentation.h"
#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/ErrorInfo.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Utilities.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/validation/ValidationResult.h"
#include "Vezedad/validation/ValidationTypes.h"
#include "Vezedad/validation/Validator.h"
#include "ZiverezUvaveded/Globals.h"
#include "ZiverezUvaveded/Messages.h"
#include "ZiverezUvaveded/Uploader.h"
#include "ZozedizIZ/shell/Controller.h"
#include "ZozedizIZ/shell/ExceptionReport.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/frmController.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using TestSupport::raisedBy;
using TestSupport::readFile;
using TestSupport::UiScript;
using TestSupport::writeFile;
using ZozedizIZ::Controller;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QByteArray kGood25 = "0|R12345|2345-2345-2345|Name from label|2|GL|24|X||\r\n";
const QByteArray kBad25 = "0|R12345|2345-2345-2345|Name from label|0|GL|24|X||\r\n";
const QByteArray kWarn26 = "0|P1234567|54565|2345-2345|Name|2.5|OZ|09/09/2024||01|1 Main St|Albany|12203|\r\n";
const QByteArray kGood26 = "0|C1234567|54565|2345-2345|Name|2.5|OZ|09/09/2024||01|1 Main St|Albany|12203|\r\n";

Vezedad::ZelReport& report() { return Vezedad::Globals::ZelReport(); }
QString identityFile() { return QDir(report().ReportPath()).filePath("identity.txt"); }

const Vezedad::ClientVersionPtr& version() {
    static const Vezedad::ClientVersionPtr v = Vezedad::Utilities::MakeVersionFromValues(2, 3, 4, 5);
    return v;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

// The thread's controller, for option A.
Controller* controller() { return ZozedizIZ::Globals::Controller(Vezedad::kvoOptionA, version()); }
ZozedizIZ::frmController& window() { return *controller()->Form(); }
template <class T = QWidget> T* child(const char* name) {
    T* found = window().findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no child %s", name);
    return found;
}
void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
void trigger(const char* name) { child<QAction>(name)->trigger(); }
void chooseForm(qint32 formType) {
    child<QRadioButton>(qPrintable(QStringLiteral("radFormType(%1)").arg(formType)))->setChecked(true);
}
void chooseNoForm() {
    auto* group = window().findChild<QButtonGroup*>();
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
}

using Ids = TestSupport::IdentityFields;
using TestSupport::setIdentity;
const Ids kComplete{"12345", "C1234567", "R12345", "Al Roe", "Jo", "555-0100", "jo@example.com"};

// The controller's events as its host sees them.
QStringList& events() {
    static QStringList list;
    return list;
}
void listen(Controller* c) {
    QObject::connect(c, &Controller::OpenNew,
                     [](qint32& t, bool& p) { events() << QStringLiteral("OpenNew(%1,%2)").arg(t).arg(p); });
    QObject::connect(c, &Controller::OpenExisting,
                     [](qint32& t, bool& p) { events() << QStringLiteral("OpenExisting(%1,%2)").arg(t).arg(p); });
    QObject::connect(c, &Controller::OpenReportFile,
                     [](qint32& t, QString& f) { events() << QStringLiteral("OpenReportFile(%1,%2)").arg(t).arg(f); });
    QObject::connect(c, &Controller::ShowAbout, [] { events() << QStringLiteral("ShowAbout"); });
}

// What the upload saw.
struct UploadCall {
    qint16 year = 0;
    qint32 option = 0;
    QString client, version;
    Vezedad::IdentityPtr identity;
    QString folder;
};
QList<UploadCall>& uploads() {
    static QList<UploadCall> list;
    return list;
}
qint32& uploadResult() {
    static qint32 result = VezirodEdovud::uprSuccess;
    return result;
}

// The upload goes no further than the record of what it was given.
void recordUploads() {
    Controller::setUploadRunner([](const VezirodEdovud::SubmitMetadataRequest& r, const QString& folder) {
        uploads().append({r.Metadata().ReportYear(), r.Metadata().ClientOption(), r.Metadata().Client(),
                          r.Metadata().ClientVersion(), r.Identity(), folder});
        return uploadResult();
    });
}

QStringList& openedFiles() {
    static QStringList list;
    return list;
}
qint32 recordOpen(const QString& target, bool) {
    openedFiles() << target;
    return 0;
}

// A report file's text with what changes from run to run masked: the folder
// and the date.
QByteArray masked(const QString& reportPath, const QString& folder) {
    QString text = Vezedad::Cp1252::decode(readFile(reportPath));
    text.replace(folder, QStringLiteral("<folder>"));
    QStringList lines = text.split(kCrLf);
    if (lines.size() > 1 && lines[1].startsWith(QStringLiteral("Date: "))) lines[1] = QStringLiteral("Date: <date>");
    return lines.join(kCrLf).toLatin1();
}
QByteArray expected(const QString& name) { return readFile(QStringLiteral(TEST_DATA_DIR "/expected/") + name); }

// The verdict window's fields, then an action on it.
struct Verdict {
    QString folder, file, report, severity;
    bool reportEnabled = false;
};
UiScript::Action readVerdict(Verdict& v, const std::function<void(QDialog&)>& then = {}) {
    return [&v, then](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("frmValidationResponse"));
        v.folder = d.findChild<QLineEdit*>("txtFolder")->text();
        v.file = d.findChild<QLineEdit*>("txtFile")->text();
        v.report = d.findChild<QLineEdit*>("txtReport")->text();
        v.severity = d.findChild<QLineEdit*>("txtSeverity")->text();
        v.reportEnabled = d.findChild<QCheckBox*>("chkShowReport")->isEnabled();
        if (then)
            then(d);
        else
            d.reject();
    };
}

// The verdict window's fields, then its choices to open the report and the
// file, and OK.
UiScript::Action chooseInVerdict(Verdict& v, bool report, bool file) {
    return readVerdict(v, [report, file](QDialog& d) {
        d.findChild<QCheckBox*>("chkShowReport")->setChecked(report);
        d.findChild<QCheckBox*>("chkShowFile")->setChecked(file);
        QTest::mouseClick(d.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
}

// The progress window, once the job inside it has ended, with its last
// description and status.
UiScript::Action progressRuns(QString* description = nullptr, QString* status = nullptr) {
    return [description, status](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("frmProgress"));
        QTRY_VERIFY(!d.isVisible());
        if (description) *description = d.findChild<QLabel*>("lblOperation")->toolTip();
        if (status) *status = d.findChild<QLabel*>("lblStatus")->text();
    };
}

// Presses Stop in the progress window when the validator reaches a record.
struct StopAt {
    QMetaObject::Connection connection;
    StopAt(std::function<bool(qint32)> when) {
        connection = QObject::connect(&Vezedad::Globals::Validator(), &Vezedad::Validator::RecordValidated,
                                      [when](qint32& record, qint32&, qint32&, bool&) {
                                          if (!when(record)) return;
                                          for (QWidget* w : QApplication::topLevelWidgets())
                                              if (w->objectName() == QStringLiteral("frmProgress") && w->isVisible())
                                                  w->findChild<QPushButton*>("cmdStop")->click();
                                      });
    }
    ~StopAt() { QObject::disconnect(connection); }
};

// Validate Folder on folder, chosen in the folder dialog after No to the
// year folder's question; the summary box is answered OK.
void validateFolder(UiScript& ui, const QString& folder) {
    ui.expectBox(Vezedad::Ui::vbNo);
    ui.expectFolder(folder);
    ui.expectModal(progressRuns());
    ui.expectBox();
    click("cmdValidateFolder");
}

// What one Validate File of a form showed: the verdict, and the progress
// window's last lines when the file took it.
struct FileRun {
    Verdict verdict;
    bool progress = false;
    QString description, status;
};

// Validates path as a file of formType through Validate File, the file
// chosen in the open dialog, the verdict closed with Cancel.
FileRun validateFile(UiScript& ui, const QString& path, qint32 formType, bool progress) {
    FileRun run;
    chooseForm(formType);
    ui.expectFile(path);
    if (progress) ui.expectModal(progressRuns(&run.description, &run.status));
    ui.expectModal(readVerdict(run.verdict));
    click("cmdValidate");
    run.progress = ui.modalNames().contains(QStringLiteral("frmProgress"));
    return run;
}

} // namespace

class tst_controller : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // A copy of a fixture in the test's folder.
    QString fixture(const QString& name) {
        const QString path = m_files.filePath(name);
        QFile::remove(path);
        QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + name, path);
        return path;
    }
    // Clicks into the permit box and types a new permit over the old one,
    // as a user does: the new one is still only in its box.
    QLineEdit* typePermit() {
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window())) qWarning("the Control Center is not active");
        auto* permit = child<QLineEdit>("txtPermitNumber");
        QTest::mouseClick(permit, Qt::LeftButton);
        if (!QTest::qWaitFor([permit] { return permit->hasFocus(); })) qWarning("the permit box has no focus");
        QTest::keyClick(permit, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : QStringLiteral("R54321")) {
            QTest::keyClicks(permit, QString(c));
            QApplication::processEvents();
        }
        return permit;
    }
    // Clicks into the e-mail box and types text over what it holds, a key at
    // a time; the focus stays in the box.
    QLineEdit* typeEmail(const QString& text) {
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window())) qWarning("the Control Center is not active");
        auto* email = child<QLineEdit>("txtEmail");
        QTest::mouseClick(email, Qt::LeftButton);
        if (!QTest::qWaitFor([email] { return email->hasFocus(); })) qWarning("the e-mail box has no focus");
        QTest::keyClick(email, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) QTest::keyClick(email, Qt::Key_Backspace);
        for (const QChar c : text) {
            QTest::keyClicks(email, QString(c));
            QApplication::processEvents();
        }
        return email;
    }
    // A screen reader's press: the control's own accessibility action.
    static void pressByAccessibility(QAccessibleInterface* control) {
        QVERIFY(control);
        QAccessibleActionInterface* actions = control->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    // A menu item as a screen reader reaches it, its menu closed.
    static QAccessibleInterface* menuItemInterface(QAction* item) {
        for (QObject* o : item->associatedObjects()) {
            auto* menu = qobject_cast<QMenu*>(o);
            if (!menu) continue;
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
            for (int i = 0; list && i < list->childCount(); ++i)
                if (QAccessibleInterface* c = list->child(i); c && c->object() == item) return c;
        }
        return nullptr;
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        writeFile(path, bytes);
        return path;
    }

private slots:
    // Runs first: a window that cannot take the option leaves nothing
    // behind, and the next Show tries again.
    void showWithAnUnknownOptionLeavesNoWindow() {
        Controller* c = ZozedizIZ::Globals::Controller(Vezedad::kvoOptionC);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Vezedad::ErrorInfo e = raisedBy([c] { c->Show(); });
            QCOMPARE(e.Number(), 380);
            QCOMPARE(e.Description(), QStringLiteral("Option Type (3) is not a recognized value."));
            QVERIFY(!c->Form());
        }
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(w->objectName() != QStringLiteral("frmController"));
        ZozedizIZ::Globals::Release();
    }

    void initTestCase() {}

    void init() {
        if (QTest::currentTestFunction() == QByteArrayLiteral("showWithAnUnknownOptionLeavesNoWindow")) return;
        static bool first = true;
        if (first) {
            first = false;
            report().ChangeReportYear(2024);
            Vezedad::Documentation::setShellOpener(&recordOpen);
            recordUploads();
            listen(controller());
            controller()->Show();
        }
        setIdentity(kComplete);
        events().clear();
        uploads().clear();
        openedFiles().clear();
        uploadResult() = VezirodEdovud::uprSuccess;
        controller()->Show();
        chooseForm(Vezedad::zfotForm26);
        child<QCheckBox>("ckMultiple")->setChecked(false);
    }

    void cleanupTestCase() {
        Controller::setUploadRunner({});
        ZozedizIZ::Globals::Release();
    }

    void madeOnlyByItsFactory() {
        const Vezedad::ErrorInfo e = raisedBy([] { Controller direct; });
        QCOMPARE(e.Number(), 1002);
        QCOMPARE(e.Description(), QStringLiteral("Client code did not call factory method for Controller"));
        QCOMPARE(e.Source(), QStringLiteral("ZozedizIZ::Controller"));
        // Later calls return the first controller, whatever they ask for.
        QCOMPARE(ZozedizIZ::Globals::Controller(Vezedad::kvoOptionB), controller());
        QCOMPARE(window().windowTitle(), QStringLiteral("OSTDEC Pesticide Reporting - Option A Control Center"));
        // Hide and Show keep the one window.
        ZozedizIZ::frmController* shown = controller()->Form();
        controller()->Hide();
        QVERIFY(!shown->isVisible());
        controller()->Show();
        QCOMPARE(controller()->Form(), shown);
        QVERIFY(shown->isVisible());
    }

    void openGates_data() {
        QTest::addColumn<qint32>("formType");
        QTest::addColumn<bool>("perApplicator");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("permit");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("missing");
        QTest::newRow("blank Form 26 per applicator") << 1 << true << "cmdNew"
                                                      << "R12345"
                                                      << "OpenNew(1,1)" << QString();
        QTest::newRow("existing Form 25") << 8 << false << "cmdOpen"
                                          << "R12345"
                                          << "OpenExisting(8,0)" << QString();
        QTest::newRow("Form 25 without a permit")
            << 8 << false << "cmdNew" << QString() << QString() << "Commercial Permit Number\r\n";
        QTest::newRow("no form chosen") << 0 << false << "cmdOpen"
                                        << "R12345" << QString() << "Select a form to open\r\n";
    }

    // A complete identity is saved and the host hears of the opening; an
    // incomplete one is listed, and nothing else happens.
    void openGates() {
        QFETCH(qint32, formType);
        QFETCH(bool, perApplicator);
        QFETCH(QString, button);
        QFETCH(QString, permit);
        QFETCH(QString, event);
        QFETCH(QString, missing);
        Ids ids = kComplete;
        ids.permit = permit;
        setIdentity(ids);
        if (formType)
            chooseForm(formType);
        else
            chooseNoForm();
        child<QCheckBox>("ckMultiple")->setChecked(perApplicator);
        QFile::remove(identityFile());
        UiScript ui;
        if (!missing.isEmpty()) ui.expectBox();
        click(qPrintable(button));
        QCOMPARE(events(), event.isEmpty() ? QStringList() : QStringList{event});
        QCOMPARE(QFile::exists(identityFile()), missing.isEmpty());
        if (missing.isEmpty()) return;
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Warning"));
        QCOMPARE(ui.boxes().at(0).buttons, qint32(Vezedad::Ui::vbExclamation | Vezedad::Ui::vbOKOnly));
        QCOMPARE(ui.boxes().at(0).prompt,
                 "Some information is needed for the selected form.\r\nPlease enter it and try again.\r\n" + missing);
    }

    // An identity that cannot be saved is shown in the handler's box, and
    // the opening goes on with the identity in memory.
    void aFailedSaveBeforeOpeningIsShown() {
        QFile::remove(identityFile());
        QVERIFY(QDir().mkpath(identityFile()));
        UiScript ui;
        ui.expectBox();
        click("cmdNew");
        QVERIFY(QDir().rmdir(identityFile()));
        QCOMPARE(events(), QStringList{"OpenNew(1,0)"});
        const QStringList lines = ui.boxes().at(0).prompt.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(1), QStringLiteral("In ZozedizIZ::Controller.mobjForm_OpenNew"));
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("-->ZozedizIZ::Controller.TryOpen\r")),
                 qPrintable(ui.boxes().at(0).prompt));
    }

    // Validate File with no form chosen does nothing at all; with a form the
    // identity lacks, the box names the form type.
    void validateFileGate() {
        chooseNoForm();
        click("cmdValidate");
        setIdentity({});
        chooseForm(Vezedad::zfotForm27);
        UiScript ui;
        ui.expectBox();
        click("cmdValidate");
        QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("Some information is needed for the selected form type.\r\n"
                                                         "Please enter it and try again.\r\n"
                                                         "Commercial Permit Number\r\n"));
    }

    void uploadNeedsTheWholeIdentity() {
        Ids ids = kComplete;
        ids.phone.clear();
        setIdentity(ids);
        UiScript ui;
        ui.expectBox();
        click("cmdUpload");
        QCOMPARE(ui.boxes().at(0).title, QStringLiteral("Warning"));
        QCOMPARE(ui.boxes().at(0).buttons, qint32(Vezedad::Ui::vbOKOnly));
        QCOMPARE(ui.boxes().at(0).prompt, QStringLiteral("Some required information is missing or invalid.\r\n"
                                                         "Please correct it before uploading your report.\r\n"
                                                         "Phone Number\r\n"));
        QVERIFY(uploads().isEmpty());
    }

    // The folder question: Yes sends the year folder, No the folder picked;
    // a cancelled picker sends nothing.
    void uploadAsksForTheFolder() {
        QFile::remove(identityFile());
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbYes);
        trigger("mnuToolsUpload");
        QVERIFY(QFile::exists(identityFile()));
        const Vezedad::Ui::MessageBoxCall question = ui.boxes().at(0);
        QCOMPARE(question.title, QStringLiteral("ZOV Report Upload Utility"));
        QCOMPARE(question.buttons, qint32(Vezedad::Ui::vbYesNo));
        QCOMPARE(question.prompt, "Did you save your report files in the " + report().ReportPath() +
                                      " directory?\r\n(This is the default directory the program uses\r\n"
                                      "unless you changed it by choosing another one.)");
        QCOMPARE(uploads().size(), 1);
        const UploadCall call = uploads().at(0);
        QCOMPARE(call.folder, report().ReportPath());
        QCOMPARE(call.year, qint16(2024));
        QCOMPARE(call.option, 1);
        QCOMPARE(call.client, QStringLiteral("OptionA"));
        QCOMPARE(call.version, QStringLiteral("2.3.4.5"));
        QCOMPARE(call.identity, report().Identity());

        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectFolder(m_files.path());
        ui.expectBox(Vezedad::Ui::vbYes); // its name gives no year: the Control Center's
        click("cmdUpload");
        QCOMPARE(uploads().size(), 2);
        QCOMPARE(uploads().at(1).folder, m_files.path());
        QCOMPARE(uploads().at(1).year, qint16(2024));
        const Vezedad::Ui::DialogRequest picker = ui.dialogs().at(0);
        QCOMPARE(picker.title, QStringLiteral("Select the Drive and Directory that contains your files"));
        QVERIFY(!picker.file.allowNewFolder);
        QCOMPARE(picker.owner, static_cast<QWidget*>(&window()));

        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectDialogCancel();
        ui.expectBox();
        click("cmdUpload");
        QCOMPARE(uploads().size(), 2);
        QCOMPARE(ui.boxes().at(4).title, QStringLiteral("Uploading Report"));
        QCOMPARE(ui.boxes().at(4).prompt, QStringLiteral("Upload cancelled: no file location."));
    }

    void filesGoUnderTheirFoldersYear_data() {
        QTest::addColumn<QString>("name");  // of the folder picked
        QTest::addColumn<qint32>("answer"); // to the year question; 0: none is asked
        QTest::addColumn<int>("year");      // the upload's; 0: nothing is sent
        QTest::addColumn<QString>("asked"); // after the folder's path
        const QString other = QStringLiteral(" holds the report files for 2022, but the report year chosen in the "
                                             "Control Center is 2024.\r\nUpload its files as the report for "
                                             "2022?\r\n(No sends nothing.)");
        const QString none = QStringLiteral(" does not say which report year its files are for (a report folder is "
                                            "named ZOV and the year, from 2000 to %1).\r\nUpload its files as the "
                                            "report for 2024, the year chosen in the Control Center?\r\n(No sends "
                                            "nothing.)")
                                 .arg(QDate::currentDate().year());
        const qint32 yes = Vezedad::Ui::vbYes;
        const qint32 no = Vezedad::Ui::vbNo;
        QTest::newRow("another year's folder, yes") << "ZOV2022" << yes << 2022 << other;
        QTest::newRow("another year's folder, no") << "ZOV2022" << no << 0 << other;
        QTest::newRow("named in small letters") << "zov2022" << yes << 2022 << other;
        QTest::newRow("the year's folder of another root") << "ZOV2024" << qint32(0) << 2024 << QString();
        QTest::newRow("no year, yes") << "Reports" << yes << 2024 << none;
        QTest::newRow("no year, no") << "Reports" << no << 0 << none;
        QTest::newRow("a year before the range") << "ZOV1999" << yes << 2024 << none;
        QTest::newRow("a year after the range")
            << QStringLiteral("ZOV%1").arg(QDate::currentDate().year() + 1) << yes << 2024 << none;
        QTest::newRow("more after the year") << "ZOV2022 old" << yes << 2024 << none;
    }

    // The files go under the year of the folder they come from: where that is
    // not the Control Center's year, or the folder's name gives none, the
    // user is asked first, and Enter sends nothing.
    void filesGoUnderTheirFoldersYear() {
        QFETCH(QString, name);
        QFETCH(qint32, answer);
        QFETCH(int, year);
        QFETCH(QString, asked);
        const QString folder = m_files.filePath(name);
        QVERIFY(QDir().mkpath(folder));
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectFolder(folder);
        if (answer) ui.expectBox(answer);
        click("cmdUpload");
        QCOMPARE(uploads().size(), year ? 1 : 0);
        if (year) {
            QCOMPARE(uploads().at(0).year, qint16(year));
            QCOMPARE(uploads().at(0).folder, folder);
        }
        QCOMPARE(ui.boxes().size(), answer ? 2 : 1);
        if (!answer) return;
        const Vezedad::Ui::MessageBoxCall question = ui.boxes().at(1);
        QCOMPARE(question.title, QStringLiteral("ZOV Report Upload Utility"));
        QCOMPARE(question.prompt,
                 (asked.startsWith(QStringLiteral(" holds")) ? QStringLiteral("The folder ")
                                                             : QStringLiteral("The name of the folder ")) +
                     folder + asked);
        QCOMPARE(question.buttons & 7, qint32(Vezedad::Ui::vbYesNo));
        QVERIFY(question.buttons & Vezedad::Ui::vbDefaultButton2);
    }

    // The whole road, to a stand-in of the filing service: the files of
    // another year's folder are filed under that year, in the submission
    // record and in the address of the archive, and the receipt says so.
    void anotherYearsFilesAreFiledUnderTheirYear() {
        TestSupport::FilingService service;
        service.useForThisThread();
        VezirodEdovud::Globals::Release();
        service.setNextTicket(4711);
        Controller::setUploadRunner({});
        const auto stub = qScopeGuard([] {
            recordUploads();
            VezirodEdovud::Globals::Release();
        });
        const QString folder = m_files.filePath(QStringLiteral("ZOV2022"));
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/M2022.txt"), kGood25);
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectFolder(folder);
        ui.expectBox(Vezedad::Ui::vbYes);
        ui.expectModal([](QDialog& list) { list.findChild<QPushButton*>("cmdUpload")->click(); });
        QString page;
        ui.expectModal([&page](QDialog& response) {
            page = response.findChild<QTextBrowser*>("WebBrowser1")->toPlainText().simplified();
            response.findChild<QPushButton*>("cmdDone")->click();
        });
        click("cmdUpload");
        const auto submissions = service.requests(TestSupport::Route::Submission);
        QCOMPARE(submissions.size(), 1);
        QVERIFY(submissions.at(0).body.contains("<ReportYear>2022</ReportYear>"));
        const auto sent = service.requests(TestSupport::Route::Upload);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).relativePath, QStringLiteral("Submission/2022/4711/ZelFiles2022.zip"));
        QVERIFY2(page.startsWith(QStringLiteral("ZOV Report for 2022 Upload Succeeded!")), qPrintable(page));
        QCOMPARE(report().ReportYear(), qint16(2024));
    }

    void aMissingReportFolderIsToldAtTheStart_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("make it") << "make it";
        QTest::newRow("another root") << "another root";
        QTest::newRow("connected meanwhile") << "connected meanwhile";
        QTest::newRow("neither") << "neither";
    }

    // The year folder the program worked in is missing at the next start (a
    // share not connected): the Control Center says so, naming it, before
    // anything is made, and the user chooses to make it anew, to choose
    // another report root, or neither; then a command that works in it asks
    // again. A folder connected while the question is up is taken as it is.
    void aMissingReportFolderIsToldAtTheStart() {
        QFETCH(QString, choice);
        const QString oldRoot = report().ReportRootPath();
        const QString folder = report().ReportPath();
        const QString aside = folder + QStringLiteral(" unplugged");
        const QString newRoot = m_files.filePath(QStringLiteral("OtherRoot"));
        report().Identity()->Save();
        Vezedad::Globals::Configuration().SaveAllSettings();
        ZozedizIZ::Globals::Release();
        Vezedad::Globals::Release();
        QVERIFY(QDir().rename(folder, aside));
        const auto restore = qScopeGuard([&] {
            if (!QDir(folder).exists()) QDir().rename(aside, folder);
            QDir(folder + QStringLiteral(" unplugged")).removeRecursively();
            // Connected again: the identity takes its file.
            report().HasReportFolder();
            report().setReportRootPath(oldRoot);
            QDir(newRoot).removeRecursively();
            listen(controller());
            controller()->Show();
        });
        QVERIFY(QDir().mkpath(newRoot + QStringLiteral("/ZOV2024")));
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/identity_other.txt"),
                            newRoot + QStringLiteral("/ZOV2024/identity.txt")));

        UiScript ui;
        if (choice == QLatin1String("make it")) {
            ui.expectBox(Vezedad::Ui::vbYes);
        } else if (choice == QLatin1String("another root")) {
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectDialogCancel(); // a cancelled picker asks again
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectFolder(newRoot);
        } else if (choice == QLatin1String("connected meanwhile")) {
            ui.expectBox([&](const Vezedad::Ui::MessageBoxCall&) {
                QDir().rename(aside, folder);
                return qint32(Vezedad::Ui::vbCancel);
            });
        } else {
            ui.expectBox(Vezedad::Ui::vbCancel);
        }
        controller()->Show();
        QVERIFY(window().isVisible());
        const Vezedad::Ui::MessageBoxCall question = ui.boxes().value(0);
        QCOMPARE(question.title, QStringLiteral("Report Folder Not Found"));
        QCOMPARE(question.prompt, QStringLiteral("The report folder ") + folder +
                                      QStringLiteral(" is not there. If it is on a network share or a removable "
                                                     "disk, connect that first, then answer.\r\n\r\nYes makes ") +
                                      folder +
                                      QStringLiteral(" anew, as an empty folder.\r\nNo lets you choose another "
                                                     "report root.\r\nCancel leaves it as it is: nothing is made."));
        QVERIFY(question.buttons & Vezedad::Ui::vbDefaultButton3);
        if (choice == QLatin1String("make it")) {
            QVERIFY(QFile::exists(folder + QStringLiteral("/identity.txt")));
        } else if (choice == QLatin1String("another root")) {
            QCOMPARE(report().ReportRootPath(), newRoot);
            QCOMPARE(report().Identity()->SalesPermitNumber(), QStringLiteral("R99999"));
            QVERIFY(!QDir(folder).exists());
        } else if (choice == QLatin1String("connected meanwhile")) {
            QCOMPARE(report().Identity()->SalesPermitNumber(), kComplete.permit);
            QCOMPARE(child<QLineEdit>("txtPermitNumber")->text(), kComplete.permit);
            QCOMPARE(ui.boxes().size(), 1);
        } else {
            QVERIFY(!QDir(folder).exists());
            // A form works in it: asked again, and Cancel opens none.
            ui.expectBox(Vezedad::Ui::vbCancel);
            chooseForm(Vezedad::zfotForm25);
            click("cmdNew");
            QCOMPARE(ui.boxes().size(), 2);
            QCOMPARE(ui.boxes().at(1).prompt, question.prompt);
            QVERIFY(!QDir(folder).exists());
            // Nothing entered: the way out neither asks nor saves anything.
            QVERIFY(window().close());
            QVERIFY(!QDir(folder).exists());
        }
    }

    // An upload from a year folder that is gone asks where the files are,
    // never makes an empty folder in its place: No sends nothing.
    void uploadWithTheYearFolderGoneAsksWhere() {
        const QString folder = report().ReportPath();
        const QString aside = folder + QStringLiteral(" unplugged");
        QVERIFY(QDir().rename(folder, aside));
        const auto restore = qScopeGuard([&] { QDir().rename(aside, folder); });
        const QString elsewhere = m_files.filePath(QStringLiteral("ZOV2024"));
        QVERIFY(QDir().mkpath(elsewhere));
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbOK); // the identity could not be saved
        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectBox();
        click("cmdUpload");
        QVERIFY(uploads().isEmpty());
        QCOMPARE(ui.boxes().at(1).prompt, QStringLiteral("The report folder ") + folder +
                                              QStringLiteral(" is not there (it may be on a network share or a "
                                                             "removable disk that is not connected).\r\nDo you want "
                                                             "to choose the folder that contains your report files?"));
        QCOMPARE(ui.boxes().at(2).prompt, QStringLiteral("Upload cancelled: no file location."));
        ui.expectBox(Vezedad::Ui::vbOK);
        ui.expectBox(Vezedad::Ui::vbYes);
        ui.expectFolder(elsewhere);
        click("cmdUpload");
        QCOMPARE(uploads().size(), 1);
        QCOMPARE(uploads().at(0).folder, elsewhere);
        QVERIFY(!QDir(folder).exists());
    }

    // A year whose root is gone is not made: the user is asked as at the
    // start.
    void aYearChangeUnderARootThatIsGoneAsks() {
        const QString oldRoot = report().ReportRootPath();
        const QString share = m_files.filePath(QStringLiteral("Share"));
        const auto restore = qScopeGuard([&] {
            report().setReportRootPath(oldRoot);
            report().ChangeReportYear(2024);
            QDir(share).removeRecursively();
        });
        report().setReportRootPath(share);
        QVERIFY(QDir(share).removeRecursively());
        UiScript ui;
        ui.expectModal([](QDialog& d) {
            QTest::keyClick(d.findChild<QComboBox*>("cboYear"), Qt::Key_Down);
            QTest::keyClick(d.findChild<QComboBox*>("cboYear"), Qt::Key_Return);
        });
        ui.expectBox(Vezedad::Ui::vbOK); // the identity could not be saved where it was
        ui.expectBox(Vezedad::Ui::vbYes);
        click("cmdChangeYear");
        QCOMPARE(report().ReportYear(), qint16(2023));
        QCOMPARE(ui.boxes().size(), 2);
        QCOMPARE(ui.boxes().at(1).title, QStringLiteral("Report Folder Not Found"));
        QVERIFY(ui.boxes().at(1).prompt.startsWith(QStringLiteral("The report folder ") + share +
                                                   QStringLiteral("/ZOV2023 is not there.")));
        QVERIFY(readFile(share + QStringLiteral("/ZOV2023/identity.txt")).contains("|R12345|"));
    }

    void noConnectionNoticeOnlyForNoConnection_data() {
        QTest::addColumn<qint32>("result");
        for (qint32 r = VezirodEdovud::uprSuccess; r <= VezirodEdovud::uprError; ++r)
            QTest::newRow(qPrintable(QString::number(r))) << r;
    }

    void noConnectionNoticeOnlyForNoConnection() {
        QFETCH(qint32, result);
        uploadResult() = result;
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbYes);
        if (result == VezirodEdovud::uprNoConnection)
            ui.expectModal([](QDialog& d) {
                QCOMPARE(d.objectName(), QStringLiteral("frmInfo"));
                QCOMPARE(d.windowTitle(), ZozedizIZ::Globals::GetMessage(ZozedizIZ::kvmNoNetConnectCaption));
                d.accept();
            });
        // A folder gone since it was chosen is told, naming it.
        if (result == VezirodEdovud::uprNoReportFolder) ui.expectBox();
        click("cmdUpload");
        QCOMPARE(uploads().size(), 1);
        if (result == VezirodEdovud::uprNoReportFolder) {
            QCOMPARE(ui.boxes().at(1).title, QStringLiteral("Uploading Report"));
            QCOMPARE(ui.boxes().at(1).prompt, QStringLiteral("The folder ") + report().ReportPath() +
                                                  QStringLiteral(" is not there (it may be on a network share or a "
                                                                 "removable disk that is not connected). Nothing was "
                                                                 "sent."));
        }
    }

    // The report root: the picker may make a new folder; a cancel changes
    // nothing; a root whose year folder cannot be made is shown in the
    // handler's box.
    void reportRootChange() {
        const QString root = report().ReportRootPath();
        const QString newRoot = m_files.filePath(QStringLiteral("Root"));
        UiScript ui;
        ui.expectFolder(newRoot);
        trigger("mnuToolsRoot");
        QCOMPARE(ui.dialogs().at(0).title, QStringLiteral("Report Root contains the ZOVyyyy report folders"));
        QVERIFY(ui.dialogs().at(0).file.allowNewFolder);
        QCOMPARE(report().ReportRootPath(), newRoot);
        QCOMPARE(child<QLabel>("lblReportPath")->text(), QDir(newRoot).filePath(QStringLiteral("ZOV2024")));
        // On disk at once: a run that ends without its exit keeps the folder.
        QCOMPARE(TestSupport::storedSetting(QStringLiteral("ReportRoot")), newRoot);

        ui.expectDialogCancel();
        trigger("mnuToolsRoot");
        QCOMPARE(report().ReportRootPath(), newRoot);

        const QString blocked = file(QStringLiteral("plainfile"), "x");
        ui.expectFolder(blocked + QStringLiteral("/Root"));
        ui.expectBox();
        trigger("mnuToolsRoot");
        QCOMPARE(report().ReportRootPath(), newRoot);
        QCOMPARE(TestSupport::storedSetting(QStringLiteral("ReportRoot")), newRoot);
        const QStringList lines = ui.boxes().at(0).prompt.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(1), QStringLiteral("In ZozedizIZ::Controller.mobjForm_ChangeReportRoot"));
        QVERIFY(lines.value(2).startsWith(QStringLiteral("-->")));

        report().setReportRootPath(root);
    }

    void yearChange() {
        UiScript ui;
        ui.expectModal([](QDialog& d) {
            QCOMPARE(d.objectName(), QStringLiteral("frmChangeYear"));
            auto* years = d.findChild<QComboBox*>("cboYear");
            years->setCurrentIndex(years->findText(QStringLiteral("2023")));
            QTest::mouseClick(d.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        });
        trigger("mnuToolsYear");
        QCOMPARE(report().ReportYear(), qint16(2023));
        QCOMPARE(child<QLabel>("lblReportYear")->text(), QStringLiteral("Report Year 2023"));
        report().ChangeReportYear(2024);
    }

    // An edit still in its box goes with every command that takes the
    // identity to another folder, by the menu's keys as by the button's: it
    // is saved in the folder it was typed for first. Where that folder
    // cannot be written (here it was removed, as a stick pulled out) the user
    // hears of it before anything changes and, where the new folder holds
    // another identity (a fixture), says which one to keep: Cancel stays.
    void typedIdentityOutlivesAFolderChange_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("writable");      // the current year folder
        QTest::addColumn<bool>("targetHolds");   // the new folder holds the other identity
        QTest::addColumn<qint32>("answer");      // to the question; 0: none is asked; -1: Enter in the real box
        QTest::addColumn<bool>("changes");       // the year or root changed
        QTest::addColumn<QString>("kept");       // the permit in memory and in its box
        QTest::addColumn<QString>("targetFile"); // the permit in the new folder's file; "": none
        const QString typed = QStringLiteral("R54321");
        const QString other = QStringLiteral("R99999");
        using namespace Vezedad::Ui;
        QTest::newRow("year menu") << "year menu" << true << true << qint32(0) << true << other << other;
        QTest::newRow("year button") << "year button" << true << true << qint32(0) << true << other << other;
        QTest::newRow("root menu") << "root menu" << true << true << qint32(0) << true << other << other;
        QTest::newRow("root menu, new folder empty")
            << "root menu" << true << false << qint32(0) << true << typed << typed;
        QTest::newRow("year menu, unsaved, Yes")
            << "year menu" << false << true << qint32(vbYes) << true << typed << typed;
        QTest::newRow("year button, unsaved, Yes")
            << "year button" << false << true << qint32(vbYes) << true << typed << typed;
        QTest::newRow("year menu, unsaved, No")
            << "year menu" << false << true << qint32(vbNo) << true << other << other;
        QTest::newRow("year menu, unsaved, Cancel")
            << "year menu" << false << true << qint32(vbCancel) << false << typed << other;
        QTest::newRow("year menu, unsaved, Enter")
            << "year menu" << false << true << qint32(-1) << false << typed << other;
        QTest::newRow("year menu, unsaved, new folder empty, OK")
            << "year menu" << false << false << qint32(vbOK) << true << typed << typed;
        QTest::newRow("year menu, unsaved, new folder empty, Cancel")
            << "year menu" << false << false << qint32(vbCancel) << false << typed << QString();
        QTest::newRow("root menu, unsaved, Yes")
            << "root menu" << false << true << qint32(vbYes) << true << typed << typed;
        QTest::newRow("root menu, unsaved, Cancel")
            << "root menu" << false << true << qint32(vbCancel) << false << typed << other;
    }
    void typedIdentityOutlivesAFolderChange() {
        QFETCH(QString, command);
        QFETCH(bool, writable);
        QFETCH(bool, targetHolds);
        QFETCH(qint32, answer);
        QFETCH(bool, changes);
        QFETCH(QString, kept);
        QFETCH(QString, targetFile);
        const bool root = command.startsWith(QLatin1String("root"));
        const QString oldRoot = report().ReportRootPath();
        const QString current = report().ReportPath();
        const QString newRoot = m_files.filePath(QStringLiteral("OtherRoot"));
        const QString target = root ? newRoot + QStringLiteral("/ZOV2024") : QDir(oldRoot).filePath("ZOV2023");
        const auto restore = qScopeGuard([&] {
            QDir().mkpath(current);
            report().setReportRootPath(oldRoot);
            report().ChangeReportYear(2024);
            QDir(target).removeRecursively();
        });
        QDir(target).removeRecursively();
        QVERIFY(QDir().mkpath(target));
        if (targetHolds)
            QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/identity_other.txt"), target + "/identity.txt"));
        report().Identity()->Save();
        if (!writable) QVERIFY(QDir(current).removeRecursively());
        QLineEdit* permit = typePermit();

        UiScript ui;
        if (root) {
            ui.expectFolder(newRoot);
        } else {
            ui.expectModal([](QDialog& d) {
                auto* years = d.findChild<QComboBox*>("cboYear");
                QCOMPARE(years->currentText(), QStringLiteral("2024"));
                QTest::keyClick(years, Qt::Key_Down);
                QTest::keyClick(years, Qt::Key_Return);
            });
        }
        if (answer < 0)
            ui.expectRealBox();
        else if (answer)
            ui.expectBox(answer);
        if (command == QLatin1String("year button")) {
            QTest::keyClick(&window(), Qt::Key_Y, Qt::AltModifier);
            // The button's key presses it a moment later, as a click shows.
            QTRY_COMPARE(ui.modalNames(), QStringList{"frmChangeYear"});
        } else {
            QTest::keyClick(&window(), Qt::Key_T, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), root ? Qt::Key_R : Qt::Key_Y);
        }
        QTRY_VERIFY(!QApplication::activePopupWidget());

        if (root)
            QCOMPARE(report().ReportRootPath(), changes ? newRoot : oldRoot);
        else
            QCOMPARE(report().ReportYear(), qint16(changes ? 2023 : 2024));
        QCOMPARE(report().Identity()->SalesPermitNumber(), kept);
        QCOMPARE(permit->text(), kept);
        if (writable) QVERIFY(readFile(current + QStringLiteral("/identity.txt")).contains("|R54321|"));
        const QString targetIdentity = target + QStringLiteral("/identity.txt");
        if (targetFile.isEmpty())
            QVERIFY(!QFile::exists(targetIdentity));
        else
            QVERIFY2(readFile(targetIdentity).contains(("|" + targetFile + "|").toLatin1()),
                     readFile(targetIdentity).constData());
        QCOMPARE(ui.boxes().size(), answer ? 1 : 0);
        if (!answer) return;
        const Vezedad::Ui::MessageBoxCall box = ui.boxes().at(0);
        QCOMPARE(box.title, QStringLiteral("Identity Information"));
        QVERIFY2(box.prompt.startsWith(QStringLiteral("The identity information could not be saved in ") + current +
                                       QStringLiteral(":\r\nPath not found: ")),
                 qPrintable(box.prompt));
        if (targetHolds) {
            QCOMPARE(box.buttons,
                     qint32(Vezedad::Ui::vbYesNoCancel | Vezedad::Ui::vbExclamation | Vezedad::Ui::vbDefaultButton3));
            QVERIFY2(box.prompt.contains(target + QStringLiteral(" holds another identity:\r\n")),
                     qPrintable(box.prompt));
            QVERIFY2(box.prompt.contains(QStringLiteral("\"R54321\" entered now, \"R99999\" there")),
                     qPrintable(box.prompt));
        } else {
            QCOMPARE(box.buttons, qint32(Vezedad::Ui::vbOKCancel | Vezedad::Ui::vbExclamation));
        }
    }

    // The other commands that act on the identity take the edit still in its
    // box too, from the menu's keys: Validate File saves it before the file
    // is chosen, Exit before the window closes.
    void menuCommandsTakeTheTypedEdit_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("item");
        QTest::newRow("Validate, File") << int(Qt::Key_V) << int(Qt::Key_F);
        QTest::newRow("Validate, Folder") << int(Qt::Key_V) << int(Qt::Key_D);
        QTest::newRow("File, Exit") << int(Qt::Key_F) << int(Qt::Key_X);
    }
    void menuCommandsTakeTheTypedEdit() {
        QFETCH(int, menu);
        QFETCH(int, item);
        report().Identity()->Save();
        typePermit();
        UiScript ui;
        if (item == Qt::Key_D) {
            // No folder picked: the run validates nothing and says so.
            ui.expectBox(Vezedad::Ui::vbNo);
            ui.expectDialogCancel();
            ui.expectModal(progressRuns());
            ui.expectBox();
        } else if (item == Qt::Key_F) {
            ui.expectDialogCancel();
        }
        QTest::keyClick(&window(), Qt::Key(menu), Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(item));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(window().isVisible(), item != Qt::Key_X);
        QCOMPARE(report().Identity()->SalesPermitNumber(), QStringLiteral("R54321"));
        QVERIFY(readFile(identityFile()).contains("|R54321|"));
    }

    // The e-mail box is the identity's e-mail at every keystroke: every
    // command that saves, reads or changes the identity's folder acts on the
    // address typed a moment ago, however the command is given: a click, its
    // Alt key, the menu's keys, or a screen reader's or voice control's press
    // (the accessibility action), which moves no focus and so passes no
    // leave-check. Where the current folder cannot be written (read-only, or
    // removed as a stick pulled out) the user is told, and the address stays
    // typed; where
    // a new folder holds its own identity, the typed address is saved in the
    // folder it was typed for, or, that folder gone, the user keeps it.
    void everyWayOfEveryCommandTakesTheTypedIdentity_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("folder"); // the current year folder: writable, read-only, gone
        QTest::addColumn<bool>("targetHolds");
        const QList<std::pair<QString, QStringList>> commands{
            {"year", {"click", "alt", "menu", "access", "access menu"}},
            {"root", {"menu", "access menu"}},
            {"blank", {"click", "alt", "access"}},
            {"existing", {"click", "alt", "access"}},
            {"validate file", {"click", "alt", "menu", "access", "access menu"}},
            {"validate folder", {"click", "menu", "access", "access menu"}},
            {"upload", {"click", "alt", "menu", "access", "access menu"}},
            {"save", {"menu", "access menu"}},
            {"exit", {"click", "alt", "menu", "access", "access menu"}},
        };
        for (const auto& [command, ways] : commands) {
            const bool movesFolder = command == QLatin1String("year") || command == QLatin1String("root");
            for (const QString& way : ways)
                for (const QString folder : {"writable", "read-only", "gone"})
                    for (const bool targetHolds : movesFolder ? QList<bool>{true, false} : QList<bool>{false})
                        QTest::addRow("%s, %s, folder %s%s", qPrintable(command), qPrintable(way), qPrintable(folder),
                                      movesFolder ? (targetHolds ? ", new folder holds one" : ", new folder empty")
                                                  : "")
                            << command << way << folder << targetHolds;
        }
    }
    void everyWayOfEveryCommandTakesTheTypedIdentity() {
        QFETCH(QString, command);
        QFETCH(QString, way);
        QFETCH(QString, folder);
        QFETCH(bool, targetHolds);
        const bool writable = folder == QLatin1String("writable");
        const QString typed = QStringLiteral("jo@new.example");
        const QString other = QStringLiteral("kim@example.com");
        const bool year = command == QLatin1String("year");
        const bool root = command == QLatin1String("root");
        const QString oldRoot = report().ReportRootPath();
        const QString current = report().ReportPath();
        const QString newRoot = m_files.filePath(QStringLiteral("OtherRoot"));
        const QString target = root ? newRoot + QStringLiteral("/ZOV2024") : QDir(oldRoot).filePath("ZOV2023");
        const QFile::Permissions permissions = QFile::permissions(current);
        const auto restore = qScopeGuard([&] {
            TestSupport::SmallDisk::unprotect(current);
            QFile::setPermissions(current, permissions);
            QDir().mkpath(current);
            report().setReportRootPath(oldRoot);
            report().ChangeReportYear(2024);
            QDir(target).removeRecursively();
            controller()->Show();
        });
        QDir(target).removeRecursively();
        if (year || root) {
            QVERIFY(QDir().mkpath(target));
            if (targetHolds)
                QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/identity_other.txt"), target + "/identity.txt"));
        }
        report().Identity()->Save();
        if (folder == QLatin1String("gone")) QVERIFY(QDir(current).removeRecursively());
        QString why;
        if (folder == QLatin1String("read-only"))
            QVERIFY2(TestSupport::SmallDisk::writeProtect(current, &why), qPrintable(why));
        QLineEdit* email = typeEmail(typed);

        UiScript ui;
        QStringList prompts;
        const auto answer = [&prompts](qint32 with) {
            return [&prompts, with](const Vezedad::Ui::MessageBoxCall& call) {
                prompts << call.prompt;
                return with;
            };
        };
        const bool gone = folder == QLatin1String("gone");
        const bool opens = command == QLatin1String("blank") || command == QLatin1String("existing");
        const bool savesFirst = !(year || root || command == QLatin1String("exit"));
        // A form works in the year folder: the one that is gone is told
        // first, and made anew at the user's word, the typed identity in it.
        if (opens && gone) ui.expectBox(Vezedad::Ui::vbYes);
        // A save into the folder that is gone is told by the command's
        // handler before it goes on.
        else if (savesFirst && !writable)
            ui.expectBox(answer(Vezedad::Ui::vbOK));
        // The files to send or check are looked for elsewhere.
        const QString elsewhere = m_files.filePath(QStringLiteral("ZOV2024"));
        if (gone && (command == QLatin1String("upload") || command == QLatin1String("validate folder"))) {
            QVERIFY(QDir().mkpath(elsewhere));
            ui.expectBox(Vezedad::Ui::vbYes);
            ui.expectFolder(elsewhere);
        }
        if (year) {
            ui.expectModal([](QDialog& d) {
                auto* years = d.findChild<QComboBox*>("cboYear");
                QTest::keyClick(years, Qt::Key_Down);
                QTest::keyClick(years, Qt::Key_Return);
            });
        } else if (root) {
            ui.expectFolder(newRoot);
        } else if (command == QLatin1String("validate file")) {
            ui.expectDialogCancel();
        } else if (command == QLatin1String("validate folder")) {
            if (!gone) ui.expectBox(Vezedad::Ui::vbYes);
            ui.expectModal(progressRuns());
            ui.expectBox();
        } else if (command == QLatin1String("upload")) {
            if (!gone) ui.expectBox(Vezedad::Ui::vbYes);
        } else if (command == QLatin1String("exit") && !writable) {
            // Cancel stays, with the typed address.
            ui.expectBox(answer(Vezedad::Ui::vbCancel));
        }
        if ((year || root) && !writable) ui.expectBox(answer(targetHolds ? Vezedad::Ui::vbYes : Vezedad::Ui::vbOK));

        struct Way {
            const char* button;
            Qt::Key alt;
            Qt::Key menu;
            Qt::Key item;
            const char* action;
        };
        static const QHash<QString, Way> kWays{
            {"year", {"cmdChangeYear", Qt::Key_Y, Qt::Key_T, Qt::Key_Y, "mnuToolsYear"}},
            {"root", {nullptr, Qt::Key_unknown, Qt::Key_T, Qt::Key_R, "mnuToolsRoot"}},
            {"blank", {"cmdNew", Qt::Key_B, Qt::Key_unknown, Qt::Key_unknown, nullptr}},
            {"existing", {"cmdOpen", Qt::Key_E, Qt::Key_unknown, Qt::Key_unknown, nullptr}},
            {"validate file", {"cmdValidate", Qt::Key_A, Qt::Key_V, Qt::Key_F, "mnuValidateFile"}},
            {"validate folder", {"cmdValidateFolder", Qt::Key_unknown, Qt::Key_V, Qt::Key_D, "mnuValidateFolder"}},
            {"upload", {"cmdUpload", Qt::Key_U, Qt::Key_T, Qt::Key_U, "mnuToolsUpload"}},
            {"save", {nullptr, Qt::Key_unknown, Qt::Key_F, Qt::Key_S, "mnuFileSave"}},
            {"exit", {"cmdExit", Qt::Key_X, Qt::Key_F, Qt::Key_X, "mnuFileExit"}},
        };
        const Way w = kWays.value(command);
        if (way == QLatin1String("click")) {
            QTest::mouseClick(child<QPushButton>(w.button), Qt::LeftButton);
        } else if (way == QLatin1String("alt")) {
            QTest::keyClick(&window(), w.alt, Qt::AltModifier);
        } else if (way == QLatin1String("menu")) {
            QTest::keyClick(&window(), w.menu, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), w.item);
        } else if (way == QLatin1String("access")) {
            pressByAccessibility(QAccessible::queryAccessibleInterface(child<QPushButton>(w.button)));
        } else {
            pressByAccessibility(menuItemInterface(child<QAction>(w.action)));
        }
        // An Alt key and the accessibility action press a button a moment
        // later, as a click shows: the button is held down until then.
        if (w.button) QTRY_VERIFY(!child<QPushButton>(w.button)->isDown());
        settle();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // The press moved no focus: the address was never left.
        if (way.startsWith(QLatin1String("access")) && email->isVisible()) QVERIFY(email->hasFocus());

        const QString identityNow = report().Identity()->Email();
        QCOMPARE(email->text(), identityNow);
        const QString oldFile = current + QStringLiteral("/identity.txt");
        const QString targetFile = target + QStringLiteral("/identity.txt");
        if (year || root) {
            if (year)
                QCOMPARE(report().ReportYear(), qint16(2023));
            else
                QCOMPARE(report().ReportRootPath(), newRoot);
            QCOMPARE(identityNow, writable && targetHolds ? other : typed);
            if (writable) QVERIFY2(readFile(oldFile).contains(typed.toLatin1()), readFile(oldFile).constData());
            QVERIFY2(readFile(targetFile).contains(identityNow.toLatin1()), readFile(targetFile).constData());
            if (!writable) {
                QCOMPARE(prompts.size(), 1);
                if (targetHolds)
                    QVERIFY2(prompts.at(0).contains("\"" + typed + "\" entered now, \"" + other + "\" there"),
                             qPrintable(prompts.at(0)));
            }
            return;
        }
        QCOMPARE(identityNow, typed);
        if (writable || (opens && gone))
            QVERIFY2(readFile(oldFile).contains(typed.toLatin1()), readFile(oldFile).constData());
        else
            QCOMPARE(prompts.size(), 1);
        if (command == QLatin1String("blank")) QCOMPARE(events(), QStringList{"OpenNew(1,0)"});
        if (command == QLatin1String("existing")) QCOMPARE(events(), QStringList{"OpenExisting(1,0)"});
        if (command == QLatin1String("upload")) {
            QCOMPARE(uploads().size(), 1);
            QCOMPARE(uploads().at(0).identity->Email(), typed);
            QCOMPARE(uploads().at(0).folder, gone ? elsewhere : current);
        }
        if (command == QLatin1String("exit")) QCOMPARE(window().isVisible(), !writable);
    }

    // An emptied identity box never keeps the window: every way out comes to
    // the question about what is missing, Cancel stays and OK leaves without
    // saving the identity. Leaving the box by the focus (a click, an Alt key)
    // tells its rule once first; the menu and the close box do not move it.
    void anEmptiedBoxLeavesTheWayOut_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("tells");
        QTest::newRow("Exit button") << "click" << true;
        QTest::newRow("Alt+X") << "alt" << true;
        QTest::newRow("File, Exit") << "menu" << false;
        QTest::newRow("close box (Alt+F4)") << "close" << false;
    }
    void anEmptiedBoxLeavesTheWayOut() {
        QFETCH(QString, way);
        QFETCH(bool, tells);
        const auto reshow = qScopeGuard([] { controller()->Show(); });
        report().Identity()->Save();
        const QByteArray saved = readFile(identityFile());
        typeEmail(QString());
        QCOMPARE(report().Identity()->Email(), QString());
        UiScript ui;
        QStringList prompts;
        const auto answer = [&prompts](qint32 with) {
            return [&prompts, with](const Vezedad::Ui::MessageBoxCall& call) {
                prompts << call.prompt;
                return with;
            };
        };
        const QString question = QStringLiteral(
            "Some required information is missing or invalid.\r\nIf you continue, any changes you made to this screen "
            "may be lost.\r\nClick 'OK' to exit anyway (without saving identity information) or 'Cancel' to correct "
            "the information.\r\nEmail Address\r\n");
        QStringList expected;
        for (const qint32 reply : {Vezedad::Ui::vbCancel, Vezedad::Ui::vbOK}) {
            if (tells && reply == Vezedad::Ui::vbCancel) {
                ui.expectBox(answer(Vezedad::Ui::vbOK));
                expected << QStringLiteral("No value entered for email address.");
            }
            ui.expectBox(answer(reply));
            expected << question;
            if (way == QLatin1String("click")) {
                QTest::mouseClick(child<QPushButton>("cmdExit"), Qt::LeftButton);
            } else if (way == QLatin1String("alt")) {
                QTest::keyClick(&window(), Qt::Key_X, Qt::AltModifier);
            } else if (way == QLatin1String("menu")) {
                QTest::keyClick(&window(), Qt::Key_F, Qt::AltModifier);
                QTRY_VERIFY(QApplication::activePopupWidget());
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_X);
            } else {
                // What the window manager does on Alt+F4.
                window().windowHandle()->close();
            }
            QTest::qWait(300);
            settle();
            QCOMPARE(prompts, expected);
            QCOMPARE(window().isVisible(), reply == Vezedad::Ui::vbCancel);
        }
        QCOMPARE(readFile(identityFile()), saved);
    }

    // The focus never rests on nothing: after a folder chosen in Change
    // Report Root's own dialog (ten times over: the window system's order of
    // events varies), after a menu command's dialog cancelled by its keys, the
    // Control Center has the keys again on the control that had the focus
    // before the command, never on the bare menu bar, also where no control
    // had it when the menu was opened (Alt alone, then the arrow keys).
    void theFocusComesBackToTheControlThatHadIt_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("tries");
        QTest::addColumn<bool>("fromNothing");
        QTest::newRow("Change Report Root, a folder chosen") << "root" << 10 << false;
        QTest::newRow("Change Report Root, from no focus") << "root" << 3 << true;
        QTest::newRow("Change Year, Esc") << "year" << 3 << false;
        QTest::newRow("Change Year, Esc, from no focus") << "year" << 3 << true;
        QTest::newRow("Validate, File, Esc") << "file" << 3 << false;
        QTest::newRow("Validate, File, Esc, from no focus") << "file" << 3 << true;
    }
    void theFocusComesBackToTheControlThatHadIt() {
        QFETCH(QString, command);
        QFETCH(int, tries);
        QFETCH(bool, fromNothing);
        const QString oldRoot = report().ReportRootPath();
        const auto restore = qScopeGuard([&] { report().setReportRootPath(oldRoot); });
        QLineEdit* email = typeEmail(QStringLiteral("jo@example.com"));
        for (int attempt = 0; attempt < tries; ++attempt) {
            // A folder of its own each time: one that holds an identity
            // would give it to the window.
            static int folders = 0;
            const QString newRoot = m_files.filePath(QStringLiteral("FocusRoot%1").arg(++folders));
            QVERIFY(QDir().mkpath(newRoot));
            UiScript ui;
            if (command == QLatin1String("root")) {
                ui.expectRealDialog([newRoot](QDialog& d) {
                    auto* dialog = qobject_cast<QFileDialog*>(&d);
                    QVERIFY(dialog);
                    dialog->setDirectory(newRoot);
                    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Return);
                    QTRY_VERIFY(!d.isVisible());
                });
            } else if (command == QLatin1String("year")) {
                ui.expectModal([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
            } else {
                ui.expectRealDialog([](QDialog& d) {
                    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
                    QTRY_VERIFY(!d.isVisible());
                });
            }
            const Qt::Key menu = command == QLatin1String("file") ? Qt::Key_V : Qt::Key_T;
            const Qt::Key item = command == QLatin1String("root")   ? Qt::Key_R
                                 : command == QLatin1String("year") ? Qt::Key_Y
                                                                    : Qt::Key_F;
            if (fromNothing) {
                if (QWidget* focus = window().focusWidget()) focus->clearFocus();
                QVERIFY(!QApplication::focusWidget());
                // Alt alone puts the keys on the menu bar; Right goes to
                // Tools (or Validate), Down opens it.
                QTest::keyPress(&window(), Qt::Key_Alt);
                QTest::keyRelease(&window(), Qt::Key_Alt, Qt::AltModifier);
                QTRY_VERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
                for (int right = menu == Qt::Key_T ? 1 : 2; right > 0; --right)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            } else {
                QTest::keyClick(&window(), menu, Qt::AltModifier);
            }
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), item);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            if (command == QLatin1String("root")) QTRY_COMPARE(report().ReportRootPath(), newRoot);
            QTRY_VERIFY2(QApplication::focusWidget() == email,
                         qPrintable(QStringLiteral("try %1: the focus is on %2")
                                        .arg(attempt)
                                        .arg(QApplication::focusWidget()
                                                 ? QApplication::focusWidget()->metaObject()->className() +
                                                       QStringLiteral(" ") + QApplication::focusWidget()->objectName()
                                                 : QStringLiteral("nothing"))));
            // What a screen reader asks: the box, named, is the focus.
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(email);
            QVERIFY(heard->state().focused);
            QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Email Address"));
            // The keys work at once: typing goes into the box.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("m"));
            QCOMPARE(email->text(), QStringLiteral("jo@example.com") + QString(attempt + 1, QLatin1Char('m')));
            QCOMPARE(report().Identity()->Email(), email->text());
        }
    }

    // The folder run's summary comes once its progress window is gone, and
    // closing it gives the keys back to the Control Center's control that
    // started the run: the progress window's Stop is never the focus after.
    void theFolderRunsSummaryComesAfterItsProgressWindow() {
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectFolder(m_files.path());
        ui.expectModal(progressRuns());
        QStringList visible;
        ui.expectBox([&visible](const Vezedad::Ui::MessageBoxCall&) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) visible << w->objectName();
            return qint32(Vezedad::Ui::vbOK);
        });
        auto* button = child<QPushButton>("cmdValidateFolder");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ui.boxes().size(), 2);
        QCOMPARE(ui.boxes().at(1).title, QStringLiteral("Folder Validation"));
        QVERIFY2(!visible.contains(QStringLiteral("frmProgress")), qPrintable(visible.join(u',')));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
        QVERIFY(QAccessible::queryAccessibleInterface(button)->state().focused);
    }

    // Settings that cannot be written (the user's settings folder is a plain
    // file, the machine's blocked): a colour chosen in the window is told at
    // once; the exit's retry tells what was kept for it (a default county)
    // and not the colour a second time.
    void settingsNotSavedAreToldOnceUpToTheExit() {
        Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
        const qint32 colour = settings.BackColor();
        TestSupport::blockMachineSettings();
        QDir(TestSupport::userConfigDir()).removeRecursively();
        writeFile(TestSupport::userConfigDir(), QByteArray());
        const auto unblock = qScopeGuard([&] {
            QFile::remove(TestSupport::userConfigDir());
            TestSupport::unblockMachineSettings();
            settings.setBackColor(colour);
            settings.setCountySelectorDefault(QString());
            settings.SaveAllSettings();
        });
        UiScript ui;
        ui.expectColor(0x224466);
        ui.expectBox();
        trigger("mnuToolsBackcolor");
        QCOMPARE(ui.boxes().size(), 1);
        QVERIFY2(ui.boxes().at(0).prompt.startsWith(QStringLiteral("The settings could not be saved: the background "
                                                                   "color will not be there")),
                 qPrintable(ui.boxes().at(0).prompt));
        QCOMPARE(settings.BackColor(), 0x224466);

        settings.setCountySelectorDefault(QStringLiteral("05"));
        ui.expectBox();
        click("cmdExit");
        QVERIFY(!window().isVisible());
        QCOMPARE(ui.boxes().size(), 2);
        QVERIFY2(ui.boxes().at(1).prompt.startsWith(QStringLiteral("The settings could not be saved: the default "
                                                                   "county 05 will not be there")),
                 qPrintable(ui.boxes().at(1).prompt));
    }

    void exitPaths_data() {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<qint32>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("incomplete, Cancel") << false << false << qint32(Vezedad::Ui::vbCancel) << false;
        QTest::newRow("incomplete, OK") << false << false << qint32(Vezedad::Ui::vbOK) << true;
        QTest::newRow("complete") << true << false << qint32(0) << true;
        QTest::newRow("save fails, Cancel") << true << true << qint32(Vezedad::Ui::vbCancel) << false;
        QTest::newRow("save fails, OK") << true << true << qint32(Vezedad::Ui::vbOK) << true;
    }

    // Leaving asks about a missing identity (Cancel the default), saves a
    // complete one, and tells the host once the settings are written.
    void exitPaths() {
        QFETCH(bool, complete);
        QFETCH(bool, saveFails);
        QFETCH(qint32, answer);
        QFETCH(bool, closes);
        Ids ids = kComplete;
        if (!complete) ids.email.clear();
        setIdentity(ids);
        QFile::remove(identityFile());
        if (saveFails) QVERIFY(QDir().mkpath(identityFile()));
        const qint32 colour = 0x123456 + answer;
        Vezedad::Globals::Configuration().setBackColor(colour);
        bool savedFirst = false;
        int unloadings = 0;
        const auto connection = QObject::connect(controller(), &Controller::Unloading, [&] {
            ++unloadings;
            for (const QString& hive : {TestSupport::userConfigDir(), TestSupport::machineConfigDir()}) {
                QFile settings(hive + QStringLiteral("/registry.json"));
                if (settings.open(QIODevice::ReadOnly) && settings.readAll().contains(QByteArray::number(colour)))
                    savedFirst = true;
            }
        });
        UiScript ui;
        if (answer) ui.expectBox(answer);
        click("cmdExit");
        QObject::disconnect(connection);
        if (saveFails) QVERIFY(QDir().rmdir(identityFile()));
        QCOMPARE(window().isVisible(), !closes);
        QCOMPARE(unloadings, closes ? 1 : 0);
        QCOMPARE(savedFirst, closes);
        QCOMPARE(QFile::exists(identityFile()), complete && !saveFails);
        if (!answer) return;
        const Vezedad::Ui::MessageBoxCall box = ui.boxes().at(0);
        QCOMPARE(box.title, QStringLiteral("Warning"));
        QCOMPARE(box.buttons, qint32(Vezedad::Ui::vbOKCancel | Vezedad::Ui::vbDefaultButton2));
        if (!saveFails)
            QCOMPARE(box.prompt,
                     QStringLiteral("Some required information is missing or invalid.\r\n"
                                    "If you continue, any changes you made to this screen may be lost.\r\n"
                                    "Click 'OK' to exit anyway (without saving identity information) or 'Cancel' to "
                                    "correct the information.\r\nEmail Address\r\n"));
        else
            QVERIFY2(box.prompt.startsWith(QStringLiteral("The identity information could not be saved.\r\nError ")),
                     qPrintable(box.prompt));
    }

    // The identity boxes show a stored value whole, whatever their typing
    // limit, and a pass through every box (Tab from the first past the last,
    // then a command with the focus back in one) changes nothing: the file
    // keeps its bytes through Save Identity, Exit, Blank Form and a year
    // change. A stored value its rule refuses is told as a typed one is,
    // each time the user leaves its box, and stays as it is.
    void identityFilePassesThroughTheBoxesUnchanged_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("focusLast"); // the box the command finds the focus in, if any
        QTest::addColumn<QStringList>("told");
        const auto refused = [](qint32 field, const QString& value) {
            return Vezedad::Globals::Validator().ValidateField(field, value, 0)->Message();
        };
        const QString busReg = refused(Vezedad::idBusRegNumber, QStringLiteral("1234567"));
        const QString permit = refused(Vezedad::idCommercialSalesPermit, QStringLiteral("R123456"));
        const QString certId = refused(Vezedad::idCertificationId, QStringLiteral("C12345678"));
        const QString tab = QStringLiteral("Business Name may not contain the control character U+0009.");
        QTest::newRow("numbers too long, Save Identity") << "long-numbers.txt"
                                                         << "mnuFileSave"
                                                         << "txtCertId" << QStringList{busReg, permit, certId};
        QTest::newRow("contact and phone of 60, Exit") << "long-contact.txt"
                                                       << "cmdExit"
                                                       << "txtPhone" << QStringList();
        QTest::newRow("tab, DEL and undefined bytes, Blank Form") << "unusual-bytes.txt"
                                                                  << "cmdNew"
                                                                  << "txtBusinessName" << QStringList{tab, tab};
        // A menu command leaves no box: the box tells nothing more.
        QTest::newRow("tab, DEL and undefined bytes, Exit from the menu") << "unusual-bytes.txt"
                                                                          << "mnuFileExit"
                                                                          << "txtBusinessName" << QStringList{tab};
        QTest::newRow("tab, DEL and undefined bytes, year change") << "unusual-bytes.txt"
                                                                   << "year" << QString() << QStringList{tab};
    }
    void identityFilePassesThroughTheBoxesUnchanged() {
        QFETCH(QString, fixture);
        QFETCH(QString, command);
        QFETCH(QString, focusLast);
        QFETCH(QStringList, told);
        const QByteArray bytes = readFile(QStringLiteral(TEST_DATA_DIR "/identity/") + fixture);
        writeFile(identityFile(), bytes);
        Vezedad::Identity& identity = *report().Identity();
        QVERIFY(identity.Read());
        const qint32 fields[] = {
            Vezedad::idBusinessName,    Vezedad::idBusRegNumber,   Vezedad::idCommercialSalesPermit,
            Vezedad::idCertificationId, Vezedad::idApplicatorName, Vezedad::idContactName,
            Vezedad::idPhone,           Vezedad::idEmail};
        const char* boxes[] = {"txtBusinessName", "txtBusRegNum", "txtPermitNumber", "txtCertId",
                               "txtApplName",     "txtContact",   "txtPhone",        "txtEmail"};
        for (int i = 0; i < 8; ++i) QCOMPARE(child<QLineEdit>(boxes[i])->text(), identity.GetPropertyValue(fields[i]));

        UiScript ui;
        for (qsizetype i = 0; i < told.size(); ++i) ui.expectBox();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        child<QLineEdit>(boxes[0])->setFocus(Qt::MouseFocusReason);
        settle();
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(boxes[i]));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
        }
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        if (!focusLast.isEmpty()) {
            child<QLineEdit>(qPrintable(focusLast))->setFocus(Qt::MouseFocusReason);
            settle();
        }
        if (command == QLatin1String("year")) {
            ui.expectModal([](QDialog& d) {
                auto* years = d.findChild<QComboBox*>("cboYear");
                years->setCurrentIndex(years->findText(QStringLiteral("2023")));
                QTest::mouseClick(d.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
            });
            trigger("mnuToolsYear");
            QCOMPARE(report().ReportYear(), qint16(2023));
            const QString earlier = identityFile();
            report().ChangeReportYear(2024);
            QFile::remove(earlier);
        } else if (command.startsWith(QLatin1String("mnu"))) {
            trigger(qPrintable(command));
        } else {
            click(qPrintable(command));
        }
        settle();
        QStringList prompts;
        for (const Vezedad::Ui::MessageBoxCall& box : ui.boxes()) prompts << box.prompt;
        QCOMPARE(prompts, told);
        QCOMPARE(readFile(identityFile()), bytes);
        if (command == QLatin1String("cmdNew")) QCOMPARE(events(), QStringList{"OpenNew(1,0)"});
        if (command.endsWith(QLatin1String("Exit"))) QVERIFY(!window().isVisible());
        QFile::remove(identityFile());
    }

    void aboutGoesToTheHost() {
        trigger("mnuAbout");
        QCOMPARE(events(), QStringList{"ShowAbout"});
    }

    // A valid file: no report (an older one goes), the verdict offers none,
    // and a small file runs without the progress window.
    void validFileDeletesAnOlderReport() {
        const QString path = fixture(QStringLiteral("M1234501.txt"));
        const QString old = file(QStringLiteral("exception_M1234501.txt"), "old report\r\n");
        UiScript ui;
        const Verdict v = validateFile(ui, path, Vezedad::zfotForm25, false).verdict;
        QVERIFY(!QFile::exists(old));
        QCOMPARE(ui.dialogs().at(0).title, QStringLiteral("Select File to Open"));
        QCOMPARE(ui.modalNames(), QStringList{"frmValidationResponse"});
        QCOMPARE(v.folder, m_files.path());
        QCOMPARE(v.file, QStringLiteral("M1234501.txt"));
        QCOMPARE(v.report, QString());
        QVERIFY(!v.reportEnabled);
        QCOMPARE(v.severity, QStringLiteral("File passed validation"));
        QCOMPARE(window().cursor().shape(), Qt::ArrowCursor);
    }

    void exceptionReports_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("formType");
        QTest::addColumn<QString>("severity");
        QTest::newRow("warnings only") << "P1234502.txt" << 1 << "There were some warnings";
        QTest::newRow("failed") << "M1234503.txt" << 8 << "File failed validation";
        QTest::newRow("terminated: no separator") << "M1234504.txt" << 8 << "File failed validation";
    }

    void exceptionReports() {
        QFETCH(QString, name);
        QFETCH(qint32, formType);
        QFETCH(QString, severity);
        const QString path = fixture(name);
        UiScript ui;
        const Verdict v = validateFile(ui, path, formType, false).verdict;
        const QString reportName = "exception_" + name;
        QCOMPARE(v.report, reportName);
        QVERIFY(v.reportEnabled);
        QCOMPARE(v.severity, severity);
        QCOMPARE(masked(m_files.filePath(reportName), m_files.path()), expected(reportName));
    }

    // A record that ends the run names it in the terminal section.
    void terminalRecordIsNamed() {
        using namespace Vezedad;
        FileValidationResultPtr result = modGlobals::New_FileValidationResult();
        RecordValidationResultPtr eleven = modGlobals::New_RecordValidationResult(11, QStringLiteral("0|R1|x|y|"));
        eleven->Add(
            modGlobals::New_ValidationResult(zrfEPANumber, 11, QStringLiteral("x"), valcInvalidValue, kvesTerminal));
        RecordValidationResultPtr wholeFile = modGlobals::New_RecordValidationResult(-1, QString());
        wholeFile->Add(
            modGlobals::New_ValidationResult(zrfErrorCount, -1, QStringLiteral("11"), valcTerminalError, kvesTerminal));
        result->Add(eleven);
        result->Add(wholeFile);
        const QString reportPath = m_files.filePath(QStringLiteral("exception_M11.txt"));
        ZozedizIZ::ExceptionReport::Write(reportPath, m_files.filePath(QStringLiteral("M11.txt")), *result);
        QCOMPARE(masked(reportPath, m_files.path()), expected(QStringLiteral("exception_M11.txt")));
    }

    // The 1000th record with errors ends the run; the report says why, and
    // a file this size runs under the progress window.
    void tooManyErrors() {
        QByteArray bytes;
        for (int i = 0; i < 1001; ++i) bytes += kBad25;
        const QString path = file(QStringLiteral("M1234505.txt"), bytes);
        UiScript ui;
        QCOMPARE(validateFile(ui, path, Vezedad::zfotForm25, true).status,
                 QStringLiteral("Validated 1000 lines; found 1000 errors so far."));
        const QStringList lines =
            QString::fromLatin1(readFile(m_files.filePath("exception_M1234505.txt"))).split(kCrLf);
        QCOMPARE(lines.mid(3, 6),
                 (QStringList{"File validation terminated",
                              "Error:   Error Count = '1000': Too many invalid records. Validation "
                              "stopped after 1000 invalid records.",
                              "", "1000 records have been checked.", "1000 records have validation errors.", ""}));
    }

    // The progress window ends on the figures of the last hundredth record,
    // however quickly the run went past the window's paints: errors found
    // after it are not among them.
    void progressEndsOnTheLastHundredth_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::newRow("errors after it") << kGood25.repeated(200) + kBad25.repeated(50)
                                         << QStringLiteral("Validated 200 lines; found 0 errors so far.");
        QTest::newRow("errors before it") << kBad25.repeated(50) + kGood25.repeated(350)
                                          << QStringLiteral("Validated 400 lines; found 50 errors so far.");
    }
    void progressEndsOnTheLastHundredth() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        const QString path = file(QStringLiteral("M1234510.txt"), bytes);
        UiScript ui;
        QCOMPARE(validateFile(ui, path, Vezedad::zfotForm25, true).status, status);
    }

    // A report of many records, made in pieces, keeps the records in order.
    void aLongReportKeepsItsOrder() {
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i) bytes += kWarn26;
        const QString path = file(QStringLiteral("P1234509.txt"), bytes);
        UiScript ui;
        validateFile(ui, path, Vezedad::zfotForm26, true);
        const QStringList blocks =
            QString::fromLatin1(readFile(m_files.filePath("exception_P1234509.txt"))).split(QStringLiteral("\r\n\r\n"));
        // The heading, the counts, 3000 records and what follows the last.
        QCOMPARE(blocks.size(), 3003);
        for (int i = 1; i <= 3000; ++i)
            QVERIFY2(blocks.at(i + 1).startsWith(QStringLiteral("Line %1: 0|P1234567|").arg(i)),
                     qPrintable(blocks.at(i + 1)));
        QCOMPARE(blocks.last(), QString());
    }

    void progressWindowFromTenThousandBytes_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("9,999 bytes") << 9999;
        QTest::newRow("10,000 bytes") << 10000;
    }

    void progressWindowFromTenThousandBytes() {
        QFETCH(int, size);
        QByteArray bytes;
        while (bytes.size() + kGood25.size() <= size) bytes += kGood25;
        // The last line takes up the rest with blanks after its last field.
        bytes.chop(2);
        bytes += QByteArray(size - bytes.size() - 2, ' ') + "\r\n";
        QCOMPARE(bytes.size(), size);
        const QString path = file(QStringLiteral("M1234506.txt"), bytes);
        UiScript ui;
        const FileRun run = validateFile(ui, path, Vezedad::zfotForm25, size >= 10000);
        QCOMPARE(run.verdict.severity, QStringLiteral("File passed validation"));
        QCOMPARE(run.progress, size >= 10000);
        if (run.progress) QCOMPARE(run.description, "Validating file " + path);
    }

    // Stop, pressed while record 250 is checked, ends the run after record
    // 300. The findings about the whole file stay in the report; the Stop
    // itself is named once, in the terminal section.
    void stopInAFile() {
        QByteArray bytes;
        for (int i = 0; i < 1000; ++i) bytes += i == 9 ? kBad25 : kGood25;
        const QString path = file(QStringLiteral("X1234507.txt"), bytes); // not an "M" name
        StopAt stop([](qint32 record) { return record == 250; });
        UiScript ui;
        QCOMPARE(validateFile(ui, path, Vezedad::zfotForm25, true).verdict.severity,
                 QStringLiteral("File failed validation"));
        QCOMPARE(masked(m_files.filePath("exception_X1234507.txt"), m_files.path()),
                 expected(QStringLiteral("exception_X1234507.txt")));
    }

    // The verdict's choices: the report opens first, then the file goes to
    // the host's report form.
    void verdictOpensTheReportThenTheFile() {
        const QString path = fixture(QStringLiteral("M1234503.txt"));
        chooseForm(Vezedad::zfotForm25);
        Verdict v;
        UiScript ui;
        ui.expectFile(path);
        ui.expectModal(chooseInVerdict(v, true, true));
        const auto order = QObject::connect(controller(), &Controller::OpenReportFile,
                                            [] { events() << QStringLiteral("opened: %1").arg(openedFiles().size()); });
        click("cmdValidate");
        QObject::disconnect(order);
        QCOMPARE(openedFiles(), QStringList{m_files.filePath("exception_M1234503.txt")});
        QCOMPARE(events(), (QStringList{"OpenReportFile(8," + path + ")", "opened: 1"}));
    }

    // A report that no program opens (none is set for text files) is named
    // whole in the box, with how to read it; the platform's call is not.
    void aReportNotOpenedSaysWhereItIs() {
        const QString path = fixture(QStringLiteral("M1234503.txt"));
        chooseForm(Vezedad::zfotForm25);
        Verdict v;
        UiScript ui;
        ui.expectFile(path);
        ui.expectModal(chooseInVerdict(v, true, false));
        ui.expectBox();
        Vezedad::Documentation::setShellOpener([](const QString&, bool) { return qint32(Vezedad::sysNoAssociation); });
        const auto restore = qScopeGuard([] { Vezedad::Documentation::setShellOpener(&recordOpen); });
        click("cmdValidate");
        const QString prompt = ui.boxes().at(0).prompt;
        QVERIFY2(prompt.startsWith(QStringLiteral("Error 1155: The file '") +
                                   m_files.filePath("exception_M1234503.txt") +
                                   QStringLiteral("' was not opened: no program is set to open text files.\r\n"
                                                  "Open it with a text editor.\n")),
                 qPrintable(prompt));
        QVERIFY2(!prompt.contains(QStringLiteral("ShellExecute")), qPrintable(prompt));
    }

    // A report that cannot be written does not hold back the verdict: the
    // failure is shown first, naming the report and why, then the verdict,
    // which offers no report to open. The progress window closes either way.
    void aReportNotWrittenStillGivesTheVerdict_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("records");
        QTest::newRow("a folder at its name, under the progress window") << "folder" << 300;
        QTest::newRow("a folder at its name, a small file") << "folder" << 1;
        QTest::newRow("a folder that cannot be written") << "read-only" << 1;
    }
    void aReportNotWrittenStillGivesTheVerdict() {
        QFETCH(QString, cause);
        QFETCH(int, records);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("M1234508.txt"));
        const QString reportPath = folder.filePath(QStringLiteral("exception_M1234508.txt"));
        writeFile(path, kBad25.repeated(records));
        const auto restore = qScopeGuard([&folder] {
            TestSupport::SmallDisk::unprotect(folder.path());
            QFile::setPermissions(folder.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        if (cause == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(reportPath));
        } else {
            QString why;
            QVERIFY2(TestSupport::SmallDisk::writeProtect(folder.path(), &why), qPrintable(why));
            QVERIFY(!QFile(folder.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly));
        }
        chooseForm(Vezedad::zfotForm25);
        UiScript ui;
        ui.expectFile(path);
        if (records > 100) ui.expectModal(progressRuns());
        ui.expectBox();
        Verdict v;
        qsizetype boxesBeforeTheVerdict = -1;
        ui.expectModal(readVerdict(v, [&](QDialog& d) {
            boxesBeforeTheVerdict = ui.boxes().size();
            d.reject();
        }));
        click("cmdValidate");
        QCOMPARE(boxesBeforeTheVerdict, 1);
        QCOMPARE(v.severity, QStringLiteral("File failed validation"));
        QCOMPARE(v.file, QStringLiteral("M1234508.txt"));
        QCOMPARE(v.report, QString());
        QVERIFY(!v.reportEnabled);
        const QString prompt = ui.boxes().at(0).prompt;
        const QStringList lines = prompt.split(QLatin1Char('\n'));
        QVERIFY2(lines.value(0).contains(reportPath), qPrintable(prompt));
        QCOMPARE(lines.value(1), QStringLiteral("In ZozedizIZ::Controller.ValidateFile"));
        // Each procedure on the way names itself once, and the failure keeps
        // the source it had.
        QCOMPARE(prompt.count(QStringLiteral("Controller.WriteExceptionReport")), 1);
        QVERIFY2(
            prompt.contains(QStringLiteral("-->ZozedizIZ::Controller.WriteExceptionReport\r\n-->FileSystemObject")),
            qPrintable(prompt));
        QCOMPARE(window().cursor().shape(), Qt::ArrowCursor);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(w->objectName() == QStringLiteral("frmProgress") && w->isVisible()));
    }

    // A folder run goes on past a file whose report cannot be written; the
    // summary counts its verdict and names it with the reason.
    void aFolderRunGoesOnPastAReportNotWritten() {
        QTemporaryDir folder;
        writeFile(folder.filePath("M1.txt"), kBad25);
        writeFile(folder.filePath("M2.txt"), kBad25);
        writeFile(folder.filePath("P3.txt"), kWarn26);
        QVERIFY(QDir().mkpath(folder.filePath("exception_M2.txt")));
        UiScript ui;
        validateFolder(ui, folder.path());
        QCOMPARE(ui.boxes().size(), 2);
        const QString summary = ui.boxes().at(1).prompt;
        const QString head = "3 files in folder " + folder.path() +
                             " have been validated.\r\n0 passed validation.\r\n1 have warnings but are otherwise "
                             "valid.\r\n2 failed validation.\r\nException reports (if any) are in the folder with the "
                             "files.\r\n\r\nThe exception report of 1 file could not be written (or an older one "
                             "removed); its verdict is counted above:\r\nM2.txt: ";
        QVERIFY2(summary.startsWith(head), qPrintable(summary));
        QVERIFY2(summary.mid(head.size()).contains(folder.filePath("exception_M2.txt")), qPrintable(summary));
        QVERIFY(!summary.mid(head.size()).contains(QStringLiteral("\r\n")));
        QVERIFY(readFile(folder.filePath("exception_M1.txt")).startsWith("File Validation Report for "));
        QVERIFY(readFile(folder.filePath("exception_P3.txt")).startsWith("File Validation Report for "));
    }

    // Within one folder run no file's report replaces or removes another's:
    // names that differ only in the case of ".txt" share a base name, and
    // the later file (in the folder's order) gets a report named after its
    // whole name, which the summary names. Each report here names the file
    // it belongs to; the reports listed are all there are afterwards.
    void folderRunKeepsEveryReport_data() {
        QTest::addColumn<QStringList>("files");   // "name=good" or "name=bad"
        QTest::addColumn<QStringList>("before");  // reports an earlier run left
        QTest::addColumn<QStringList>("reports"); // "report=the file it names"
        QTest::addColumn<QString>("ownNames");    // the summary's last part
        const QString one = QStringLiteral("\r\n\r\n1 file has the base name of a file before it, whose exception "
                                           "report has the usual name; its own report is:\r\n");
        QTest::newRow("both failed") << QStringList{"M12345.TXT=bad", "M12345.txt=bad"} << QStringList{}
                                     << QStringList{"exception_M12345.txt=M12345.TXT",
                                                    "exception_M12345.txt.txt=M12345.txt"}
                                     << one + "M12345.txt: exception_M12345.txt.txt";
        QTest::newRow("the later one valid leaves the earlier one's report")
            << QStringList{"M12345.TXT=bad", "M12345.txt=good"} << QStringList{"exception_M12345.txt.txt"}
            << QStringList{"exception_M12345.txt=M12345.TXT"} << QString();
        QTest::newRow("the earlier one valid: the later keeps its own name")
            << QStringList{"M12345.TXT=good", "M12345.txt=bad"} << QStringList{"exception_M12345.txt"}
            << QStringList{"exception_M12345.txt.txt=M12345.txt"} << one + "M12345.txt: exception_M12345.txt.txt";
        QTest::newRow("a file named as the later one's report")
            << QStringList{"M1.TXT=bad", "M1.txt=bad", "M1.txt.txt=bad"} << QStringList{}
            << QStringList{"exception_M1.txt=M1.TXT", "exception_M1.txt.txt=M1.txt",
                           "exception_M1.txt.txt.txt=M1.txt.txt"}
            << QStringLiteral("\r\n\r\n2 files have the base names of files before them, whose exception reports "
                              "have the usual names; their own reports are:\r\nM1.txt: exception_M1.txt.txt\r\n"
                              "M1.txt.txt: exception_M1.txt.txt.txt");
        QTest::newRow("base names differing in case are names of their own")
            << QStringList{"m12345.txt=bad", "M12345.txt=bad"} << QStringList{}
            << QStringList{"exception_m12345.txt=m12345.txt", "exception_M12345.txt=M12345.txt"} << QString();
    }
    void folderRunKeepsEveryReport() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, before);
        QFETCH(QStringList, reports);
        QFETCH(QString, ownNames);
        QTemporaryDir folder;
        for (const QString& f : files)
            writeFile(folder.filePath(f.section(u'=', 0, 0)), f.endsWith(QLatin1String("=bad")) ? kBad25 : kGood25);
        for (const QString& r : before) writeFile(folder.filePath(r), "an earlier run's report\r\n");
        UiScript ui;
        validateFolder(ui, folder.path());
        QCOMPARE(ui.boxes().size(), 2);
        const QString summary = ui.boxes().at(1).prompt;
        const QString usual = QStringLiteral("Exception reports (if any) are in the folder with the files.");
        QCOMPARE(summary.mid(summary.indexOf(usual) + usual.size()), ownNames);
        QStringList names;
        for (const QString& r : reports) {
            const QString name = r.section(u'=', 0, 0);
            names << name;
            const QString heading = "File Validation Report for " + folder.filePath(r.section(u'=', 1)) + "\r\n";
            QVERIFY2(readFile(folder.filePath(name)).startsWith(heading.toLatin1()), qPrintable(name));
        }
        QStringList left = QDir(folder.path()).entryList({"exception_*"}, QDir::Files);
        left.sort();
        names.sort();
        QCOMPARE(left, names);
    }

    // A folder run takes the report files (A, M, P or S and ending in ".txt",
    // in any case) in name order and leaves exception reports and the identity
    // alone; the summary counts them.
    void folderRun() {
        QTemporaryDir folder;
        const QByteArray bad26A = "0|C1234567|x|y|z|\r\n";
        writeFile(folder.filePath("sales.txt"), "0|R12345|2345-2345|Name|1|GL|1|Al|Roe|09/09/2024|\r\n");
        writeFile(folder.filePath("P1.TXT"), kWarn26);
        writeFile(folder.filePath("m1.txt"), kGood25);
        writeFile(folder.filePath("a1.txt"), bad26A);
        writeFile(folder.filePath("exception_P1.txt"), "old\r\n");
        writeFile(folder.filePath("identity.txt"), "x|\r\n");
        writeFile(folder.filePath("list.csv"), kGood25);
        writeFile(folder.filePath("readme.txt"), kGood25);
        // What a save cut short leaves, and an editor's backup, are no reports.
        writeFile(folder.filePath("m1.txt.k3J9xQ"), "0|R1");
        writeFile(folder.filePath("m1.txt~"), kGood25);
        QStringList order;
        const auto watch = QObject::connect(&Vezedad::Globals::Validator(), &Vezedad::Validator::RecordValidated,
                                            [&order](qint32& record, qint32&, qint32&, bool&) {
                                                if (record != 1) return;
                                                for (QWidget* w : QApplication::topLevelWidgets())
                                                    if (w->objectName() == QStringLiteral("frmProgress"))
                                                        order << w->findChild<QLabel*>("lblOperation")->toolTip();
                                            });
        UiScript ui;
        validateFolder(ui, folder.path());
        QObject::disconnect(watch);
        QCOMPARE(order, (QStringList{"Validating file 1 of 4: a1.txt", "Validating file 2 of 4: m1.txt",
                                     "Validating file 3 of 4: P1.TXT", "Validating file 4 of 4: sales.txt"}));
        const Vezedad::Ui::MessageBoxCall summary = ui.boxes().at(1);
        QCOMPARE(summary.title, QStringLiteral("Folder Validation"));
        QCOMPARE(summary.buttons, qint32(Vezedad::Ui::vbInformation | Vezedad::Ui::vbOKOnly));
        QCOMPARE(summary.prompt, "4 files in folder " + folder.path() +
                                     " have been validated.\r\n1 passed validation.\r\n1 have warnings but are "
                                     "otherwise valid.\r\n2 failed validation.\r\nException reports (if any) are in "
                                     "the folder with the files.");
        QVERIFY(!QFile::exists(folder.filePath("exception_m1.txt")));
        QVERIFY(QFile::exists(folder.filePath("exception_a1.txt")));
        QVERIFY(readFile(folder.filePath("exception_P1.txt")).startsWith("File Validation Report for "));
        QVERIFY(!QFile::exists(folder.filePath("exception_readme.txt")));
        QVERIFY(!QFile::exists(folder.filePath("exception_exception_P1.txt")));
    }

    // Validate File gives a file the report name a folder run gives it: the
    // later of two names that differ only in the case of ".txt" never takes
    // the earlier one's report.
    void fileRunKeepsTheNameAFolderRunGives() {
        QTemporaryDir folder;
        writeFile(folder.filePath("M12345.TXT"), kBad25);
        writeFile(folder.filePath("M12345.txt"), kBad25);
        UiScript ui;
        validateFolder(ui, folder.path());
        const QByteArray earlier = readFile(folder.filePath("exception_M12345.txt"));
        QVERIFY(earlier.startsWith("File Validation Report for " + QFile::encodeName(folder.filePath("M12345.TXT"))));
        const Verdict v = validateFile(ui, folder.filePath("M12345.txt"), Vezedad::zfotForm25, false).verdict;
        QCOMPARE(v.report, QStringLiteral("exception_M12345.txt.txt"));
        QVERIFY(readFile(folder.filePath(v.report))
                    .startsWith("File Validation Report for " + QFile::encodeName(folder.filePath("M12345.txt"))));
        QCOMPARE(readFile(folder.filePath("exception_M12345.txt")), earlier);
    }

    // An exception report replaces only a regular file of its own name. A
    // link there, or the validated file reached under the report's name, is
    // refused with a message naming it, and nothing is written or deleted:
    // the validated file and whatever a link leads to keep their bytes.
    void reportsReplaceOnlyAFileOfTheirOwn_data() {
        QTest::addColumn<QString>("atTheReportsName");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("refusal");
        const QString link = QStringLiteral(" is a link, not a report of its own; nothing was written");
        const QString itself = QStringLiteral(" is the validated file itself; nothing was written");
        QTest::newRow("an older report") << "older report" << false << QString();
        QTest::newRow("a link to the validated file") << "link to the validated file" << false << link;
        QTest::newRow("a link to another file") << "link to another file" << false << link;
        QTest::newRow("a link to nothing") << "link to nothing" << false << link;
        QTest::newRow("the validated file, reached by a link") << "the validated file behind a link" << false << itself;
        QTest::newRow("a second name of the validated file") << "hard link" << false << itself;
        QTest::newRow("valid: an older report goes") << "older report" << true << QString();
        QTest::newRow("valid: a link to the validated file stays") << "link to the validated file" << true << QString();
        QTest::newRow("valid: the validated file, reached by a link, stays")
            << "the validated file behind a link" << true << QString();
        QTest::newRow("valid: a second name of the validated file stays") << "hard link" << true << QString();
    }

    void reportsReplaceOnlyAFileOfTheirOwn() {
        QFETCH(QString, atTheReportsName);
        QFETCH(bool, valid);
        QFETCH(QString, refusal);
        QTemporaryDir folder;
        const QString validated = folder.filePath("P1.txt"), reportPath = folder.filePath("exception_P1.txt"),
                      other = folder.filePath("other.txt");
        const QByteArray content = valid ? kGood26 : kWarn26;
        writeFile(other, "other\r\n");
        if (atTheReportsName == QLatin1String("the validated file behind a link")) {
            writeFile(reportPath, content);
            QVERIFY(QFile::link(reportPath, validated));
        } else {
            writeFile(validated, content);
            if (atTheReportsName == QLatin1String("older report"))
                writeFile(reportPath, "old report\r\n");
            else if (atTheReportsName == QLatin1String("link to the validated file"))
                QVERIFY(QFile::link(validated, reportPath));
            else if (atTheReportsName == QLatin1String("link to another file"))
                QVERIFY(QFile::link(other, reportPath));
            else if (atTheReportsName == QLatin1String("link to nothing"))
                QVERIFY(QFile::link(folder.filePath("none.txt"), reportPath));
            else if (atTheReportsName == QLatin1String("hard link"))
                QCOMPARE(::link(QFile::encodeName(validated).constData(), QFile::encodeName(reportPath).constData()),
                         0);
        }
        const bool wasLink = QFileInfo(reportPath).isSymLink();

        chooseForm(Vezedad::zfotForm26);
        UiScript ui;
        ui.expectFile(validated);
        Verdict v;
        // A refusal is told, and the verdict follows without a report.
        if (!refusal.isEmpty()) ui.expectBox();
        ui.expectModal(readVerdict(v));
        click("cmdValidate");

        QCOMPARE(readFile(validated), content);
        QCOMPARE(readFile(other), QByteArray("other\r\n"));
        QCOMPARE(QFileInfo(reportPath).isSymLink(), wasLink);
        QVERIFY(!QFile::exists(folder.filePath("none.txt")));
        if (!refusal.isEmpty()) {
            QCOMPARE(ui.boxes().size(), 1);
            QVERIFY2(ui.boxes().at(0).prompt.contains(reportPath + refusal), qPrintable(ui.boxes().at(0).prompt));
            QCOMPARE(v.severity, QStringLiteral("There were some warnings"));
            QCOMPARE(v.report, QString());
        } else if (!valid) {
            QCOMPARE(v.report, QStringLiteral("exception_P1.txt"));
            QVERIFY(readFile(reportPath).startsWith("File Validation Report for " + validated.toLatin1()));
        } else {
            QCOMPARE(v.report, QString());
            QCOMPARE(QFileInfo::exists(reportPath) || QFileInfo(reportPath).isSymLink(),
                     atTheReportsName != QLatin1String("older report"));
        }
    }

    // A path or name the code page cannot hold never stops a report: its
    // characters show as "?" where the report names the file, and the rest is
    // written as always.
    void namesOutsideTheCodePage_data() {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint32>("formType");
        QTest::addColumn<QString>("shownFolder");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("a report root of Polish letters")
            << QStringLiteral("łukasz") << QStringLiteral("P1.txt") << qint32(Vezedad::zfotForm26)
            << QStringLiteral("?ukasz") << QStringLiteral("P1.txt");
        QTest::newRow("a file name of Polish letters")
            << QStringLiteral("reports") << QStringLiteral("P_żółw.txt") << qint32(Vezedad::zfotForm26)
            << QStringLiteral("reports") << QStringLiteral("P_?ó?w.txt");
        QTest::newRow("a Greek name checked as another form")
            << QStringLiteral("reports") << QStringLiteral("P_αβγ.txt") << qint32(Vezedad::zfotForm25)
            << QStringLiteral("reports") << QStringLiteral("P_???.txt");
    }

    void namesOutsideTheCodePage() {
        QFETCH(QString, folderName);
        QFETCH(QString, fileName);
        QFETCH(qint32, formType);
        QFETCH(QString, shownFolder);
        QFETCH(QString, shownName);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(folderName));
        const QString path = root.filePath(folderName + u'/' + fileName);
        writeFile(path, kWarn26);
        UiScript ui;
        const Verdict v = validateFile(ui, path, formType, false).verdict;
        QCOMPARE(v.report, "exception_" + QFileInfo(fileName).completeBaseName() + ".txt");
        const QString written = Vezedad::Cp1252::decode(readFile(QFileInfo(path).dir().filePath(v.report)));
        const QString shownPath = root.path() + u'/' + shownFolder + u'/' + shownName;
        QVERIFY2(written.startsWith("File Validation Report for " + shownPath + "\r\nDate: "), qPrintable(written));
        QVERIFY(written.contains(QStringLiteral("\r\nLine 1: 0|P1234567|")));
        if (formType == Vezedad::zfotForm25)
            QVERIFY(written.contains("File name '" + shownName + "' should begin with 'M' for Form 25."));
    }

    // A folder run goes on past a file whose name the code page cannot hold.
    void folderRunGoesOnPastSuchNames() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("łukasz"));
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/A_ż.txt"), "0|C1234567|x|y|z|\r\n");
        writeFile(folder + QStringLiteral("/P1.txt"), kWarn26);
        UiScript ui;
        validateFolder(ui, folder);
        QCOMPARE(ui.boxes().size(), 2);
        QVERIFY2(ui.boxes().at(1).prompt.startsWith("2 files in folder " + folder),
                 qPrintable(ui.boxes().at(1).prompt));
        QVERIFY(QFile::exists(folder + QStringLiteral("/exception_A_ż.txt")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/exception_P1.txt")));
    }

    void folderRunGoesOnPastAnEntryItCannotRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("link to nothing") << "link"
                                         << "Mdangle.txt: a link to a file that is not there";
        QTest::newRow("loop of links") << "loop"
                                       << "Mloop.txt: it cannot be reached (Too many levels of symbolic links)";
        QTest::newRow("pipe") << "pipe"
                              << "Mpipe.txt: not a regular file (a pipe, socket or device)";
        QTest::newRow("name not UTF-8")
            << "bytes"
            << "M\\xFF\\\\x.txt: its name is not UTF-8 text, so it cannot be opened; rename it";
        QTest::newRow("gone on its turn") << "gone"
                                          << "M1.txt: File '<folder>/M1.txt' not found.";
    }

    // A report file of a folder that cannot be read counts as failed and is
    // named with its reason; the files after it are checked as ever and
    // their older exception reports replaced. Leftovers of a save, backups
    // and folders are not report files and are passed over without a word.
    void folderRunGoesOnPastAnEntryItCannotRead() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QTemporaryDir folder;
        const QByteArray odd = QFile::encodeName(folder.path());
        writeFile(folder.filePath("A1.txt"), "0|C1234567|x|y|z|\r\n");
        writeFile(folder.filePath("P1.txt"), kWarn26);
        writeFile(folder.filePath("exception_P1.txt"), "old\r\n");
        writeFile(folder.filePath("P1.txt~"), kWarn26);
        writeFile(folder.filePath("P1.txt.a1B2c3"), kWarn26);
        QVERIFY(QDir(folder.path()).mkdir("Mdir.txt"));
        QMetaObject::Connection removal;
        // The temporary folder cannot see a name that is not UTF-8 to remove it.
        QByteArray unnamed;
        const auto removeUnnamed = qScopeGuard([&unnamed] {
            if (!unnamed.isEmpty()) ::unlink(unnamed.constData());
        });
        if (kind == "link") {
            QVERIFY(QFile::link(folder.filePath("nowhere.txt"), folder.filePath("Mdangle.txt")));
        } else if (kind == "loop") {
            QVERIFY(::symlink("Mloop.txt", (odd + "/Mloop.txt").constData()) == 0);
        } else if (kind == "pipe") {
            TestSupport::makeFifo(folder.filePath("Mpipe.txt"));
        } else if (kind == "bytes") {
            // A name no text names: a byte that is not UTF-8, and a backslash.
            unnamed = odd + "/M\xff\\x.txt";
            QFile file;
            const int fd = ::open(unnamed.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.write(kGood25), kGood25.size());
        } else {
            // Removed by another program while the file before it is checked.
            writeFile(folder.filePath("M1.txt"), kGood25);
            removal = QObject::connect(&Vezedad::Globals::Validator(), &Vezedad::Validator::RecordValidated,
                                       [&folder](qint32& record, qint32&, qint32&, bool&) {
                                           if (record == 1) QFile::remove(folder.filePath("M1.txt"));
                                       });
        }
        UiScript ui;
        validateFolder(ui, folder.path());
        QObject::disconnect(removal);
        QCOMPARE(ui.boxes().size(), 2);
        QCOMPARE(ui.boxes().at(1).prompt,
                 "3 files in folder " + folder.path() +
                     " have been validated.\r\n0 passed validation.\r\n1 have warnings but are otherwise "
                     "valid.\r\n2 failed validation.\r\nException reports (if any) are in the folder with the "
                     "files.\r\n\r\n1 file could not be read and is counted as failed:\r\n" +
                     QString(named).replace("<folder>", folder.path()));
        QVERIFY(QFile::exists(folder.filePath("exception_A1.txt")));
        QVERIFY(readFile(folder.filePath("exception_P1.txt")).startsWith("File Validation Report for "));
        const QStringList reports = QDir(folder.path()).entryList({"exception_*"}, QDir::AllEntries);
        QCOMPARE(reports, (QStringList{"exception_A1.txt", "exception_P1.txt"}));
    }

    // The date line takes a form the code page holds, whatever the system's
    // locale: the locale's own short date and time where it fits, else
    // yyyy-MM-dd HH:mm. Each locale is the system's in a fresh run of this
    // program, which writes a report and tells its date line.
    void dateLineInEveryLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("ownForm");
        QTest::newRow("US English") << QStringLiteral("en_US") << true;
        QTest::newRow("German") << QStringLiteral("de_DE") << true;
        QTest::newRow("Greek") << QStringLiteral("el_GR") << false;
        QTest::newRow("Korean") << QStringLiteral("ko_KR") << false;
        QTest::newRow("Arabic") << QStringLiteral("ar_EG") << false;
    }

    void dateLineInEveryLocale() {
        QFETCH(QString, locale);
        QFETCH(bool, ownForm);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TST_CONTROLLER_REPORT_IN_LOCALE"), QStringLiteral("1"));
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) env.insert(QLatin1String(name), locale + ".UTF-8");
        run.setProcessEnvironment(env);
        const QDateTime before = QDateTime::currentDateTime();
        run.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(run.waitForFinished(60000));
        const QDateTime after = QDateTime::currentDateTime();
        const QList<QByteArray> told = run.readAllStandardOutput().split('\n');
        QVERIFY2(run.exitCode() == 0 && told.size() >= 2, told.join('\n').constData());
        QCOMPARE(QString::fromLatin1(told.at(0)), locale);
        const QString dateLine = Vezedad::Cp1252::decode(told.at(1));
        QStringList expected;
        for (const QDateTime& when : {before, after})
            expected << (ownForm ? QStringLiteral("Date: ") + QLocale(locale).toString(when, QLocale::ShortFormat)
                                 : QStringLiteral("Date: ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QVERIFY2(expected.contains(dateLine), qPrintable(dateLine + " / " + expected.join(" / ")));
    }

    // A folder may hold more report files than 16 bits count.
    void folderCountsPassSixteenBits() {
        QTemporaryDir folder;
        constexpr int kFiles = 32770;
        for (int i = 0; i < kFiles; ++i) {
            QFile empty(folder.filePath(QStringLiteral("P%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        UiScript ui;
        validateFolder(ui, folder.path());
        QCOMPARE(ui.boxes().at(1).prompt.section(QStringLiteral("\r\n"), 0, 1),
                 QStringLiteral("32770 files in folder %1 have been validated.\r\n32770 passed validation.")
                     .arg(folder.path()));
    }

    // Answering No and cancelling the picker validates nothing, and says so.
    void folderRunWithoutAFolder() {
        UiScript ui;
        ui.expectBox(Vezedad::Ui::vbNo);
        ui.expectDialogCancel();
        ui.expectModal(progressRuns());
        ui.expectBox();
        click("cmdValidateFolder");
        QCOMPARE(ui.boxes().at(1).prompt,
                 QStringLiteral("0 files in folder  have been validated.\r\n0 passed validation.\r\n0 have warnings "
                                "but are otherwise valid.\r\n0 failed validation.\r\nException reports (if any) are "
                                "in the folder with the files."));
    }

    // Stop during the third of five small files ends the run after it.
    void stopInAFolder() {
        QTemporaryDir folder;
        for (int i = 1; i <= 5; ++i) writeFile(folder.filePath(QStringLiteral("M%1.txt").arg(i)), kGood25 + kBad25);
        int files = 0;
        StopAt stop([&files](qint32 record) { return record == 1 && ++files == 3; });
        UiScript ui;
        validateFolder(ui, folder.path());
        QVERIFY2(ui.boxes().at(1).prompt.startsWith("3 files in folder " + folder.path()),
                 qPrintable(ui.boxes().at(1).prompt));
        QVERIFY(QFile::exists(folder.filePath("exception_M3.txt")));
        QVERIFY(!QFile::exists(folder.filePath("exception_M4.txt")));
    }

    // The hourglass comes only once the user has answered the question and
    // the picker, and goes on every path.
    void hourglassOnlyWhileWorking() {
        QTemporaryDir folder;
        QList<Qt::CursorShape> shapes;
        Vezedad::Ui::setMessageBoxHandler([&shapes](const Vezedad::Ui::MessageBoxCall& call) {
            shapes << window().cursor().shape();
            return call.title == QStringLiteral("ZOV Report Upload Utility") ? qint32(Vezedad::Ui::vbYes)
                                                                             : qint32(Vezedad::Ui::vbOK);
        });
        Vezedad::Ui::setModalHandler([&shapes](QDialog& d) {
            shapes << window().cursor().shape();
            d.show();
            if (!QTest::qWaitFor([&d] { return !d.isVisible(); })) d.reject();
            return int(QDialog::Accepted);
        });
        click("cmdValidateFolder");
        UiScript::installRefusingHandlers();
        QCOMPARE(shapes, (QList<Qt::CursorShape>{Qt::ArrowCursor, Qt::WaitCursor, Qt::WaitCursor}));
        QCOMPARE(window().cursor().shape(), Qt::ArrowCursor);
    }
};

// Run by dateLineInEveryLocale with the system's locale set from the
// environment: writes an exception report and tells the locale's name and the
// report's date line.
int reportInTheSystemLocale(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString validated = folder.filePath(QStringLiteral("P1.txt"));
    const QString reportPath = folder.filePath(QStringLiteral("exception_P1.txt"));
    using namespace Vezedad;
    FileValidationResultPtr result = modGlobals::New_FileValidationResult();
    RecordValidationResultPtr record = modGlobals::New_RecordValidationResult(1, QStringLiteral("0|P1234567|"));
    record->Add(modGlobals::New_ValidationResult(zrfCertificationId, 1, QStringLiteral("P1234567"), valcInvalidValue,
                                                 kvesWarning));
    result->Add(record);
    try {
        ZozedizIZ::ExceptionReport::Write(reportPath, validated, *result);
    } catch (const ErrorInfo& e) {
        std::printf("%s\n%s\n", qPrintable(QLocale::system().name()), qPrintable(e.Description()));
        return 1;
    }
    const QByteArray dateLine = readFile(reportPath).split('\n').value(1).chopped(1);
    std::printf("%s\n", qPrintable(QLocale::system().name()));
    std::fwrite(dateLine.constData(), 1, size_t(dateLine.size()), stdout);
    std::printf("\n");
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("TST_CONTROLLER_REPORT_IN_LOCALE")) return reportInTheSystemLocale(argc, argv);
    // Root writes into a folder whatever its permissions say: a folder the
    // tests make read-only is then mounted so, in a mount namespace of the
    // test's own.
    if (::geteuid() == 0)
        if (const int rerun = TestSupport::SmallDisk::rerunOnIt(argc, argv); rerun >= 0) return rerun;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_controller test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_controller.moc"
