// Arbitrary bytes as a report form's file: the first byte picks the form
// (Form 25, 26, 26A or 27), the rest is the file. The real window does the
// work, on the offscreen platform and never shown: Edit loads the file as
// the program opens a report, File > Save writes it over itself, and a
// second window opens what was written. What the first load took, the
// second gives back: every grid cell of the rows with data (as a save
// writes it, without the blanks at its ends), the header boxes and the
// activity switch. Or the save is refused with a message, and the file is
// left as it was. Every box is answered as a user who wants the file loaded
// and saved would; a notice about the load is a message, not a failure.
#include "fuzz_common.h"

#include "forms/Forms.h"
#include "forms/ReportForm.h"
#include "grid/ReportGrid.h"

#include "Vezedad/foundation/Enums.h"
#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/Identity.h"
#include "Vezedad/foundation/Text.h"
#include "Vezedad/foundation/ZelReport.h"
#include "Vezedad/ui/Ui.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

using Dazozuvi::ReportForm;

namespace {

// What a report form holds of a file.
struct Held {
    int activity = 0;
    QStringList header;
    QList<QStringList> rows;
    bool operator==(const Held&) const = default;
};

// A list of applicators leaves out the rows that name no one: nothing but
// the tick, or that and only the registration number a new row is given.
bool leftOutOfList(const QStringList& row) {
    static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    return row.value(0).isEmpty() && row.value(2).isEmpty() && row.value(3).isEmpty() &&
           (row.value(1).isEmpty() || fiveDigits.match(row.value(1)).hasMatch());
}

Held heldBy(const ReportForm& form) {
    Held held;
    held.activity = form.Activity();
    // A list of applicators writes no header: its box shows the first
    // record's number as the file gives it, and the records' own numbers
    // are the rows'.
    if (form.Params().formType != Vezedad::zfotForm26A)
        for (const Dazozuvi::HeaderBoxSpec& box : form.Params().headerBoxes)
            if (box.inFile) held.header << form.HeaderBox(box.fieldId)->text();
    const Dazozuvi::ReportGrid& grid = form.Grid();
    for (int r = 1; r <= grid.lastDataRow(); ++r) {
        QStringList row;
        for (int c = 1; c <= int(form.Params().columns.size()); ++c)
            row << Vezedad::trimBlanks(QStringView(grid.text(c, r))).toString();
        if (form.Params().formType == Vezedad::zfotForm26A && leftOutOfList(row)) continue;
        held.rows << row;
    }
    return held;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("(none)");
    return file.readAll();
}

// The file's identity on disk: a save puts a new file in the old one's place.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

[[noreturn]] void fail(const char* what, const Held& before = {}, const Held& after = {}) {
    std::fprintf(stderr, "%s\n", what);
    if (before.activity != after.activity)
        std::fprintf(stderr, "activity %d became %d\n", before.activity, after.activity);
    if (before.header != after.header)
        std::fprintf(stderr, "header \"%s\" became \"%s\"\n", qPrintable(before.header.join(u'|').left(300)),
                     qPrintable(after.header.join(u'|').left(300)));
    for (qsizetype i = 0; i < before.rows.size() || i < after.rows.size(); ++i)
        if (before.rows.value(i) != after.rows.value(i)) {
            std::fprintf(stderr, "row %lld: \"%s\" became \"%s\"\n", (long long)i + 1,
                         qPrintable(before.rows.value(i).join(u'|').left(300)),
                         qPrintable(after.rows.value(i).join(u'|').left(300)));
            break;
        }
    std::abort();
}

// What the shown window is given to do, instead of a person.
std::function<void(ReportForm&)> g_inWindow;
// The boxes that came, by title.
QStringList g_boxes;

// Opens path in a new form of the type, as the program opens a report, and
// hands the window to g_inWindow. False when the load was given up.
bool open(qint32 formType, const QString& path) {
    std::unique_ptr<ReportForm> form = Dazozuvi::NewReportForm(formType);
    bool cancel = false;
    form->Edit(cancel, nullptr, path);
    return !cancel;
}

const qint32 kForms[] = {Vezedad::zfotForm25, Vezedad::zfotForm26, Vezedad::zfotForm26A, Vezedad::zfotForm27};

} // namespace

// The windows draw text: the font libraries under the offscreen platform
// keep their caches for the life of the process, which the leak check would
// take for leaks at every input. Growth is watched by the memory limit.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    fuzzSetUp();
    Vezedad::ZelReport& report = Vezedad::Globals::ZelReport();
    report.ConfirmReportFolder();
    const Vezedad::IdentityPtr filer = report.Identity();
    filer->setSalesPermitNumber(QStringLiteral("R12345"));
    filer->setBusinessName(QStringLiteral("A/CO SUPPLY"));
    // Load a file whose first line is in doubt, check it before saving and
    // save it with its errors; a three-way choice stops.
    Vezedad::Ui::setMessageBoxHandler([](const Vezedad::Ui::MessageBoxCall& call) {
        g_boxes << call.title;
        switch (call.buttons & 7) {
        case Vezedad::Ui::vbOKOnly:
        case Vezedad::Ui::vbOKCancel: return qint32(Vezedad::Ui::vbOK);
        case Vezedad::Ui::vbAbortRetryIgnore: return qint32(Vezedad::Ui::vbAbort);
        case Vezedad::Ui::vbRetryCancel: return qint32(Vezedad::Ui::vbCancel);
        default: return qint32(Vezedad::Ui::vbYes);
        }
    });
    Vezedad::Ui::setModalHandler([](QDialog& dialog) {
        if (auto* form = qobject_cast<ReportForm*>(&dialog)) {
            if (g_inWindow) g_inWindow(*form);
            return int(QDialog::Accepted);
        }
        // Any other window (the exit choices, a picker) is cancelled.
        return int(QDialog::Rejected);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static QTemporaryDir folder;
    const qint32 formType = kForms[data[0] % 4];
    const QString path = folder.filePath(QStringLiteral("MR1234500.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    Held read;
    bool saved = false;
    QStringList saveBoxes;
    g_inWindow = [&](ReportForm& form) {
        read = heldBy(form);
        const ino_t before = inodeOf(path);
        g_boxes.clear();
        QAction* save = form.findChild<QAction*>(QStringLiteral("mnuFileSave"));
        if (!save) fail("no File > Save");
        save->trigger();
        saveBoxes = g_boxes;
        saved = inodeOf(path) != before;
    };
    const bool opened = open(formType, path);
    g_inWindow = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!opened) return 0;
    if (!saved) {
        // Asking whether to check first, and telling of errors found, say
        // nothing of the save itself.
        saveBoxes.removeAll(QStringLiteral("Validate Date?"));
        saveBoxes.removeAll(QStringLiteral("ZOV Data Contains Errors"));
        if (saveBoxes.isEmpty()) fail("a save wrote nothing without saying why");
        if (bytesOf(path) != bytes) fail("a refused save changed the file");
        return 0;
    }
    Held again;
    g_inWindow = [&](ReportForm& form) { again = heldBy(form); };
    const bool reopened = open(formType, path);
    g_inWindow = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!reopened) fail("the saved file does not open");
    if (again != read) fail("the saved file opens otherwise", read, again);
    return 0;
}
