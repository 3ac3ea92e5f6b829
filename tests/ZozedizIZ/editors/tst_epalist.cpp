/*
 * Runs Qt Test cases against the per-thread EPA product list, which reads and saves a
 * pipe-separated text file in the configured resource folder. Before every case, init drops the
 * shared list and deletes its file, so the next access builds an empty list. Each case then writes
 * a file with TestSupport and calls Read, Add, Edit, Remove, ReplaceItem or Save on that one list.
 * It compares the resulting order, names, dirty flag, notices, raised errors and file bytes.
 * UiScript answers save questions and raisedBy captures raised errors, so no dialog blocks a run.
 */
#include "support/TestSupport.h"
#include "support/UiScript.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/FileSystemObject.h"
#include "Vezedad/foundation/Globals.h"
#include "ZozedizIZ/editors/EpaDataList.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using ZozedizIZ::EpaDataItem;
using ZozedizIZ::EpaDataItemPtr;
using ZozedizIZ::EpaDataList;

namespace {

QString listPath() {
    return Vezedad::Globals::FSO().BuildPath(Vezedad::Globals::Configuration().ResourcePath(),
                                             QStringLiteral("EpaList.txt"));
}

// Reads a test input by name from the folder the build passes as TEST_DATA_DIR; the macro and the
// slash join as adjacent string literals.
QByteArray fixture(const char* name) { return TestSupport::readFile(QStringLiteral(TEST_DATA_DIR "/") + name); }

// Collects each product's number in the list's own iteration order, so comparisons check the sort
// the list keeps.
QStringList numbers(const EpaDataList& list) {
    QStringList out;
    for (const EpaDataItemPtr& item : list) out << item->EpaRegNumber();
    return out;
}

// Names in the same order as numbers gives, so index i of both belongs to one product.
QStringList names(const EpaDataList& list) {
    QStringList out;
    for (const EpaDataItemPtr& item : list) out << item->ProductName();
    return out;
}

// A file that exists but that nobody, root included, can open for reading.
bool makeSocketFile(const QString& path) {
    // Socket paths are raw bytes, so the path is encoded for the file system first.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so refusing names that fill sun_path leaves at least one zero
    // byte to end the path.
    if (size_t(name.size()) >= sizeof(address.sun_path)) return false;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding a Unix stream socket to a path creates a socket node there, and opening such a node
    // as a file fails.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // Closing the descriptor leaves the node on disk, so the file outlives this call; the tests
    // remove it with QFile::remove.
    if (fd >= 0) ::close(fd);
    return bound;
}

// The exact bytes a save of the mixed fixture writes. Products are sorted by number, each written
// as number, bar and name ending in CRLF. An empty name is nothing after the bar, and the accented
// name takes one byte per letter.
const QByteArray kMixedSaved = "100-2|Name A\r\n111-1|First\r\n200-20|Caf\xe9 Cr\xe8me\r\n333-3|Later name\r\n"
                               "555-5|\r\nsln-ny-7|Local need\r\n";

} // namespace

// Each private slot is one test; Qt Test runs init before every one and cleanupTestCase once after
// the last.
class tst_epalist : public QObject {
    Q_OBJECT

    EpaDataList& list() { return ZozedizIZ::Globals::EpaList(); }

    // The list read from a file holding products 111-1 Alpha and 222-2 Beta.
    EpaDataList& twoProducts() {
        // Numbers are written out of order, so the read's sorting puts 111-1 at position 1 and
        // 222-2 at position 2, which later tests rely on.
        TestSupport::writeFile(listPath(), "222-2|Beta\r\n111-1|Alpha\r\n");
        list().Read();
        return list();
    }

private Q_SLOTS:
    void init() {
        // Dropping the shared list first means the list() call below builds a new one, and it
        // reads the file only after the file is removed.
        ZozedizIZ::Globals::Release();
        const QString path = listPath();
        QFile::remove(path);
        // saveFailuresKeepTheOldFile makes a folder at the file's path, which removeRecursively
        // clears. QFile::remove clears a plain file.
        QDir(path).removeRecursively();
        // A fresh list over a missing file holds nothing, so every test starts empty.
        QCOMPARE(list().Count(), 0);
    }

    // Releases the shared list so it does not outlive the run.
    void cleanupTestCase() { ZozedizIZ::Globals::Release(); }

    void onePerThreadMadeOnFirstUseFromTheFile() {
        // The file is written before the release, so the list built on first use reads it.
        TestSupport::writeFile(listPath(), fixture("EpaList_mixed.txt"));
        ZozedizIZ::Globals::Release();
        EpaDataList& first = ZozedizIZ::Globals::EpaList();
        // A second call hands back the same object rather than building another.
        QCOMPARE(&first, &ZozedizIZ::Globals::EpaList());
        QCOMPARE(first.Count(), 6);
        // A list just read from its file has nothing unsaved.
        QVERIFY(!first.IsDirty());
        QCOMPARE(first.FilePath(), listPath());
    }

    void keptInOrdinalOrderOfNumber() {
        // Added out of order; each Add files its product in place, so the list reads back sorted.
        for (const char* number : {"111-1", "333-3", "222-2", "000-1"}) list().Add(QString::fromLatin1(number), "x");
        QCOMPARE(numbers(list()), (QStringList{"000-1", "111-1", "222-2", "333-3"}));
        // Character codes, not numbers and not letter case, decide.
        for (const char* number : {"9-9", "SLN-NY-1", "1234567890", "10-1"})
            list().Add(QString::fromLatin1(number), "y");
        // Order goes by character code. '0' precedes '1', so 10-1 comes before 111-1, and 111-1
        // comes before 1234567890 at the second character. Digits precede capitals, so 9-9 comes
        // before SLN-NY-1.
        QCOMPARE(numbers(list()),
                 (QStringList{"000-1", "10-1", "111-1", "1234567890", "222-2", "333-3", "9-9", "SLN-NY-1"}));
        // Positions count from 1: Item(1) is the first and Item(8) the last of eight products.
        QCOMPARE(list().Item(1)->EpaRegNumber(), QStringLiteral("000-1"));
        QCOMPARE(list().Item(8)->EpaRegNumber(), QStringLiteral("SLN-NY-1"));
        // Position 0 and one past the end give a null pointer.
        QVERIFY(!list().Item(0));
        QVERIFY(!list().Item(9));
    }

    // A read file's products stand in the order adding them would give,
    // also where keys agree in their first eight characters or are long.
    void aReadFileIsInOrdinalOrder() {
        // Keys test shared prefixes and dashes. '-' has a lower code than any digit, so 100-1
        // comes before 100-1-1, which comes before 100-10. A shorter prefix such as 12345-123
        // comes before its longer forms.
        const QStringList keys{"12345-1234-12", "12345-1234-1",    "12345-1234", "12345-123", "1234567890",
                               "12345678901",   "123456789012345", "SLN-NY-12",  "SLN-NY-1",  "9-9",
                               "100-1",         "100-10",          "100-1-1",    "1-EUP-22",  "1-EUP-2"};
        QByteArray file;
        // With 15 keys the first loop writes positions 14, 12 down to 0 and the second 13, 11 down
        // to 1, so every key appears once and the file is far from sorted.
        for (qsizetype i = keys.size() - 1; i >= 0; i -= 2) file += keys[i].toLatin1() + "|p\r\n";
        for (qsizetype i = keys.size() - 2; i >= 0; i -= 2) file += keys[i].toLatin1() + "|q\r\n";
        TestSupport::writeFile(listPath(), file);
        // Read returns the number of products it kept; every line here is valid, so all 15.
        QCOMPARE(list().Read(), int(keys.size()));
        QStringList sorted = keys;
        // QString's operator< compares UTF-16 code units, the ordinal order the list must match.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(numbers(list()), sorted);
    }

    void numbersAreNormalisedAndKeysIgnoreCase() {
        EpaDataItem item;
        // A slash in a number is stored as a dash.
        item.setEpaRegNumber(QStringLiteral("12345/67"));
        QCOMPARE(item.EpaRegNumber(), QStringLiteral("12345-67"));
        // A value that is not a valid number leaves the previous one in place.
        item.setEpaRegNumber(QStringLiteral("12"));
        QCOMPARE(item.EpaRegNumber(), QStringLiteral("12345-67"));

        // Blanks become dashes, but letters keep the case given.
        const EpaDataItemPtr stored = list().Add(QStringLiteral("sln ny 5"), QStringLiteral("Local"));
        QCOMPARE(stored->EpaRegNumber(), QStringLiteral("sln-ny-5"));
        // Lookups ignore case: the upper-case key finds the lower-case number.
        QVERIFY(list().Exists(QStringLiteral("SLN-NY-5")));
        QCOMPARE(list().Item(QStringLiteral("SLN-NY-5")), stored);
        QVERIFY(!list().Exists(QStringLiteral("sln ny 5"))); // keys are not normalised
        QVERIFY(!list().Item(QStringLiteral("nothing")));

        // The same number in other letters is the same product.
        auto other = std::make_shared<EpaDataItem>();
        other->setEpaRegNumber(QStringLiteral("SLN-NY-5"));
        other->setProductName(QStringLiteral("Renamed"));
        // AddItem gives back the product already stored, not the new item. That product takes the
        // new name but keeps its own spelling of the number.
        QCOMPARE(list().AddItem(other), stored);
        QCOMPARE(list().Count(), 1);
        QCOMPARE(stored->EpaRegNumber(), QStringLiteral("sln-ny-5"));
        QCOMPARE(stored->ProductName(), QStringLiteral("Renamed"));

        // Remove matches case-insensitively too.
        list().Remove(QStringLiteral("SLN-NY-5"));
        QCOMPARE(list().Count(), 0);
    }

    // Several products without a number would collapse into one that the
    // next save writes without its number.
    void productsWithoutNumberAreRefused() {
        // Add returns a null pointer when the number is not valid.
        QVERIFY(!list().Add(QStringLiteral("not a number"), QStringLiteral("Junk")));
        // A default item has no number, and a null pointer has no item; both are refused.
        QVERIFY(!list().AddItem(std::make_shared<EpaDataItem>()));
        QVERIFY(!list().AddItem(nullptr));
        // Edit with an invalid number gives false instead of filing a product.
        QVERIFY(!list().Edit(QStringLiteral("12"), QStringLiteral("Junk")));
        QCOMPARE(list().Count(), 0);
        // Refused calls leave the list clean.
        QVERIFY(!list().IsDirty());
    }

    void editOfAMissingPositionRaises() {
        twoProducts();
        // With two products, position 3 is past the end, and Edit raises an error whose number the
        // test fixes at 9.
        QCOMPARE(TestSupport::raisedBy([&] { list().Edit(3, QStringLiteral("x")); }).Number(), 9);
        // Position 2 is 222-2 because the read sorted the file.
        QVERIFY(list().Edit(2, QStringLiteral("Beta 2")));
        QCOMPARE(list().Item(QStringLiteral("222-2"))->ProductName(), QStringLiteral("Beta 2"));
    }

    void replaceItemMovesAndMerges() {
        twoProducts();
        list().Add(QStringLiteral("333-3"), QStringLiteral("Gamma"));
        // The product leaves 111-1 and is filed again under 444-4, so it now sorts after 333-3.
        QVERIFY(list().ReplaceItem(QStringLiteral("111-1"), QStringLiteral("444-4"), QStringLiteral("Alpha")));
        QCOMPARE(numbers(list()), (QStringList{"222-2", "333-3", "444-4"}));
        // Onto another product's number: one product stays, with the new name.
        QVERIFY(list().ReplaceItem(QStringLiteral("444-4"), QStringLiteral("222-2"), QStringLiteral("Merged")));
        QCOMPARE(numbers(list()), (QStringList{"222-2", "333-3"}));
        QCOMPARE(list().Item(QStringLiteral("222-2"))->ProductName(), QStringLiteral("Merged"));
        // A number that cannot be filed does not cost the old product.
        QVERIFY(!list().ReplaceItem(QStringLiteral("333-3"), QStringLiteral("12"), QStringLiteral("Lost?")));
        QCOMPARE(list().Item(QStringLiteral("333-3"))->ProductName(), QStringLiteral("Gamma"));
    }

    void isDirtyAndResults_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("result"); // -1 when the operation gives none
        QTest::addColumn<bool>("dirty");
        // Each row names an operation on a freshly read two-product list, the value it should
        // return, and whether the list should then count as changed.
        QTest::newRow("add a new product") << "add new" << -1 << true;
        QTest::newRow("add the same product") << "add same" << -1 << false;
        QTest::newRow("add a name differing in case") << "add case" << -1 << false;
        QTest::newRow("add another name") << "add other" << -1 << true;
        // Edit, by contrast, treats a case-only change as a change and returns true.
        QTest::newRow("edit, name differing in case") << "edit case" << 1 << true;
        QTest::newRow("edit, same name") << "edit same" << 0 << false;
        // Edit of a number not in the list still returns true and leaves the list changed.
        QTest::newRow("edit, unknown number") << "edit unknown" << 1 << true;
        QTest::newRow("remove a missing product") << "remove missing" << -1 << false;
        // Remove(3) on a two-product list leaves the list clean.
        QTest::newRow("remove a missing position") << "remove position" << -1 << false;
        QTest::newRow("remove a product") << "remove" << -1 << true;
        QTest::newRow("clear") << "clear" << -1 << true;
        QTest::newRow("clear an empty list") << "clear empty" << -1 << false;
        QTest::newRow("replace, same number and name") << "replace same" << 0 << false;
        QTest::newRow("replace, same number, new name") << "replace name" << 1 << true;
        QTest::newRow("replace, new number") << "replace number" << 1 << true;
        // Read returns the file's two products, discards the unsaved Gamma and leaves the list
        // clean.
        QTest::newRow("read after a change") << "read" << 2 << false;
        QTest::newRow("save after a change") << "save" << 1 << false;
    }

    void isDirtyAndResults() {
        QFETCH(QString, operation);
        QFETCH(int, result);
        QFETCH(bool, dirty);
        EpaDataList& l = twoProducts();
        QVERIFY(!l.IsDirty());
        const QString alpha = QStringLiteral("111-1");
        // In the Add, Remove and Clear lambdas the comma operator runs the call and then returns
        // -1, since those calls have no result to compare.
        const QHash<QString, std::function<int()>> operations{
            {"add new", [&] { return l.Add("333-3", "Gamma"), -1; }},
            {"add same", [&] { return l.Add(alpha, "Alpha"), -1; }},
            {"add case", [&] { return l.Add(alpha, "ALPHA"), -1; }},
            {"add other", [&] { return l.Add(alpha, "Other"), -1; }},
            {"edit case", [&] { return int(l.Edit(alpha, "ALPHA")); }},
            {"edit same", [&] { return int(l.Edit(alpha, "Alpha")); }},
            {"edit unknown", [&] { return int(l.Edit("444-4", "Delta")); }},
            {"remove missing", [&] { return l.Remove("999-9"), -1; }},
            {"remove position", [&] { return l.Remove(3), -1; }},
            {"remove", [&] { return l.Remove(1), -1; }},
            {"clear", [&] { return l.Clear(), -1; }},
            {"clear empty",
             [&] {
                 // The first Clear makes the list dirty and the save cleans it, so the last Clear
                 // acts on a list that is already empty and clean.
                 l.Clear();
                 l.Save();
                 l.Clear();
                 return -1;
             }},
            {"replace same", [&] { return int(l.ReplaceItem(alpha, alpha, "Alpha")); }},
            {"replace name", [&] { return int(l.ReplaceItem(alpha, alpha, "New")); }},
            {"replace number", [&] { return int(l.ReplaceItem(alpha, "555-5", "Alpha")); }},
            {"read",
             [&] {
                 l.Add("333-3", "Gamma");
                 return int(l.Read());
             }},
            {"save",
             [&] {
                 l.Add("333-3", "Gamma");
                 return int(l.Save());
             }},
        };
        // Looks up the row's operation by name and runs it.
        QCOMPARE(operations.value(operation)(), result);
        QCOMPARE(l.IsDirty(), dirty);
        if (operation == QLatin1String("add case")) QCOMPARE(l.Item(alpha)->ProductName(), QStringLiteral("Alpha"));
    }

    // Quotes, a third field, a missing name, blanks and slashes in numbers,
    // refused numbers, repeated numbers and every kind of line end.
    void readsTheFileSortedAndSavesItBack() {
        TestSupport::writeFile(listPath(), fixture("EpaList_mixed.txt"));
        // This product exists only in memory; Read replaces the list's content, so it is gone
        // afterwards.
        list().Add(QStringLiteral("999-9"), QStringLiteral("Gone after the read"));
        QCOMPARE(list().Read(), 6);
        QVERIFY(!list().IsDirty());
        QCOMPARE(numbers(list()), (QStringList{"100-2", "111-1", "200-20", "333-3", "555-5", "sln-ny-7"}));
        QCOMPARE(names(list()),
                 (QStringList{"Name A", "First", QString::fromUtf8("Café Crème"), "Later name", "", "Local need"}));
        // Three lines had no valid number and were left out.
        QCOMPARE(list().SkippedLines(), 3);
        const QString notice = list().TakeReadNotice();
        QVERIFY2(notice.startsWith(QStringLiteral("3 lines of the product list file")), qPrintable(notice));
        // The third field of "100 2" is lost at the save: told too.
        QCOMPARE(list().ExtraFieldLines(), 1);
        // A second paragraph, after a blank line, counts the lines whose extra field the save will
        // drop and names the file.
        QVERIFY2(notice.contains(QStringLiteral("\r\n\r\n1 line of the product list file ") + listPath() +
                                 QStringLiteral(" held more than an EPA Registration Number and a product name")),
                 qPrintable(notice));
        QVERIFY(list().TakeReadNotice().isEmpty()); // told once

        QVERIFY(list().Save());
        // The save sorts, uses CRLF, keeps only number and name, and leaves out the skipped lines.
        QCOMPARE(TestSupport::readFile(listPath()), kMixedSaved);
        // Reading the saved file back skips nothing and gives no notice.
        QCOMPARE(list().Read(), 6);
        QCOMPARE(list().SkippedLines(), 0);
        QVERIFY(list().TakeReadNotice().isEmpty());
    }

    // Two copies of the program each add a product: the later save asks
    // before it replaces the other's list (No the default), and No keeps
    // the other's product and this list changed. The same when the other
    // copy made the file where there was none when this list was read.
    void anotherCopysSaveIsNotDroppedSilently_data() {
        QTest::addColumn<bool>("existed");
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps the other's product") << true << int(Vezedad::Ui::vbNo);
        QTest::newRow("Yes replaces it") << true << int(Vezedad::Ui::vbYes);
        QTest::newRow("made meanwhile, No keeps it") << false << int(Vezedad::Ui::vbNo);
    }
    void anotherCopysSaveIsNotDroppedSilently() {
        QFETCH(bool, existed);
        QFETCH(int, answer);
        // When the file existed, the list reads it first; otherwise the list starts from the
        // missing file init left.
        EpaDataList& products = existed ? twoProducts() : list();
        // Written after this list was read, as another running copy would, so the file now differs
        // from what the list last saw.
        const QByteArray other = existed ? "111-1|Alpha\r\n222-2|Beta\r\n333-3|Gamma\r\n" : "333-3|Gamma\r\n";
        TestSupport::writeFile(listPath(), other);
        products.Add(QStringLiteral("444-4"), QStringLiteral("Delta"));
        {
            // Scripted answers last for this block only, so the box Save shows is answered without
            // a window.
            TestSupport::UiScript ui;
            ui.expectBox(answer);
            // Save returns true only when the answer lets it replace the other copy's file.
            QCOMPARE(products.Save(), answer == Vezedad::Ui::vbYes);
            QCOMPARE(ui.boxes().size(), 1);
            const Vezedad::Ui::MessageBoxCall question = ui.boxes().at(0);
            QVERIFY2(question.prompt.startsWith(QStringLiteral("The product list file ") + listPath() +
                                                QStringLiteral(" has changed since it was read or last saved")),
                     qPrintable(question.prompt));
            // Yes and No buttons, a warning icon, and the second button, No, as default.
            QCOMPARE(question.buttons,
                     qint32(Vezedad::Ui::vbYesNo | Vezedad::Ui::vbExclamation | Vezedad::Ui::vbDefaultButton2));
        }
        // Answering No leaves this list's change unsaved, so it stays dirty.
        QCOMPARE(products.IsDirty(), answer == Vezedad::Ui::vbNo);
        const QByteArray ours = existed ? "111-1|Alpha\r\n222-2|Beta\r\n444-4|Delta\r\n" : "444-4|Delta\r\n";
        // Yes writes this list, losing 333-3 Gamma; No leaves the other copy's bytes untouched.
        QCOMPARE(TestSupport::readFile(listPath()), answer == Vezedad::Ui::vbYes ? ours : other);
        if (answer == Vezedad::Ui::vbYes) {
            // The list knows the file as it wrote it: the next save asks nothing.
            products.Add(QStringLiteral("555-5"), QStringLiteral("Epsilon"));
            QVERIFY(products.Save());
        }
    }

    // Byte-order marks before line 1 (one for each tool that saved the list
    // "as UTF-8") are no part of the first number: no product is left out,
    // and the save writes the list without them.
    void markBeforeLineOneIsNoData_data() {
        QTest::addColumn<int>("marks");
        QTest::newRow("one mark") << 1;
        QTest::newRow("two marks") << 2;
    }
    void markBeforeLineOneIsNoData() {
        QFETCH(int, marks);
        // The marks come before unsorted lines; the two-mark row checks that more than one is
        // passed over.
        TestSupport::writeFile(listPath(),
                               QByteArray("\xEF\xBB\xBF").repeated(marks) + "222-2|Beta\r\n111-1|Alpha\r\n");
        QCOMPARE(list().Read(), 2);
        // No line was dropped, so the first number was read without the marks.
        QCOMPARE(list().SkippedLines(), 0);
        QVERIFY(list().Save());
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|Alpha\r\n222-2|Beta\r\n"));
    }

    // A list in UTF-8 is read as such, told once, and saved in
    // Windows-1252; a name that Windows-1252 cannot hold stops the save,
    // named. A list in UTF-16 is refused with what to do, and never
    // replaced by the empty list its read left.
    void utf8AndUtf16() {
        // The last line has an invalid number and is skipped, which adds the second paragraph of
        // the notice below.
        TestSupport::writeFile(listPath(), "222-2|Caf\xC3\xA9 \xE2\x82\xAC\r\n111-1|Alpha\r\nx|y\r\n");
        QCOMPARE(list().Read(), 2);
        // Sorted by number, so Alpha comes first although it is the second line.
        QCOMPARE(names(list()), (QStringList{"Alpha", QStringLiteral("Caf\u00E9 \u20AC")}));
        QCOMPARE(list().TakeReadNotice(),
                 QStringLiteral("The product list file ") + listPath() +
                     QStringLiteral(":\r\nIt is UTF-8 (Unicode) text and was read as such: line 1 reads \"Caf\u00E9 "
                                    "\u20AC\", which as Windows-1252 text would be \"Caf\u00C3\u00A9 \u00E2\u201A"
                                    "\u00AC\". Product list files are Windows-1252 (\"ANSI\") text: saving the list "
                                    "writes it so.\r\n\r\n1 line of the product list file ") +
                     listPath() +
                     QStringLiteral(" had no valid EPA Registration Number and was left out of the list.\r\nSaving "
                                    "the list will remove it from the file."));
        QVERIFY(list().TakeReadNotice().isEmpty());
        QVERIFY(list().Save());
        // The save writes Windows-1252 and drops the skipped line.
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|Alpha\r\n222-2|Caf\xE9 \x80\r\n"));

        // A name in UTF-8 with a letter Windows-1252 lacks is read as what
        // it is and told; the save stops at that letter, named, and the file
        // stays as it was until the name is changed.
        const QByteArray polish("111-1|\xC5\x81\xC3\xB3"
                                "d\xC5\xBA\r\n");
        // The file holds a UTF-8 name with a letter Windows-1252 lacks.
        TestSupport::writeFile(listPath(), polish);
        QCOMPARE(list().Read(), 1);
        QCOMPARE(names(list()), QStringList{QStringLiteral("\u0141\u00F3d\u017A")});
        const QString told = list().TakeReadNotice();
        QVERIFY2(told.contains(QStringLiteral("Line 1 holds \"\u0141\" (U+0141), which Windows-1252 cannot hold: "
                                              "saving the list names where such a character stands")),
                 qPrintable(told));
        // A read leaves the list clean; marking it changed makes Save try to write the name.
        list().setIsDirty(true);
        // raisedBy captures the error Save raises, so the test continues.
        const Vezedad::ErrorInfo refused = TestSupport::raisedBy([&] { list().Save(); });
        QVERIFY2(refused.Description().contains(
                     QStringLiteral("The name of product 111-1 holds the character \"\u0141\" (U+0141)")),
                 qPrintable(refused.Description()));
        // The refused save leaves the file as it was.
        QCOMPARE(TestSupport::readFile(listPath()), polish);
        // A name Windows-1252 can hold lets the next save through.
        QVERIFY(list().Edit(QStringLiteral("111-1"), QStringLiteral("L\u00F3d\u017E")));
        QVERIFY(list().Save());
        // The literal is split because 'd' is a hex digit and would otherwise join the escape
        // before it.
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|L\xF3"
                                                               "d\x9E\r\n"));

        // A little-endian UTF-16 byte-order mark, then two characters with zero high bytes. The
        // explicit length of 6 keeps the embedded zeros, which would otherwise end the literal.
        const QByteArray utf16("\xFF\xFE"
                               "1\0|\0",
                               6);
        TestSupport::writeFile(listPath(), utf16);
        // Read keeps no products and flags the failure.
        QCOMPARE(list().Read(), 0);
        QVERIFY(list().ReadFailed());
        const QString notice = list().TakeReadNotice();
        QVERIFY2(notice.contains(QStringLiteral("is Unicode text (UTF-16, little-endian)")), qPrintable(notice));
        list().Add(QStringLiteral("111-1"), QStringLiteral("Alpha"));
        // Even with a product added, Save raises rather than replace a file it could not read.
        QVERIFY(TestSupport::raisedBy([&] { list().Save(); }).Number() != 0);
        QCOMPARE(TestSupport::readFile(listPath()), utf16);
    }

    // The file's encoding is decided on the numbers and names the list
    // keeps: a skipped line or the text after a name, which a save leaves
    // out, never makes a UTF-8 list Windows-1252 (the next read would find
    // it UTF-8 and give other names). A list reads the same before and
    // after its save.
    void encodingIsDecidedOnWhatIsKept_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("saved");
        // Each row gives the file, the names a read should give, whether the read notice mentions
        // UTF-8, and the bytes the save should write.
        QTest::newRow("a skipped line in Windows-1252")
            << QByteArray("111-1|Caf\xC3\xA9\r\nx\xE9|y\r\n") << QStringList{QStringLiteral("Caf\u00E9")} << true
            << QByteArray("111-1|Caf\xE9\r\n");
        // The text after the name is dropped on save, so it does not decide the encoding.
        QTest::newRow("Windows-1252 after the name")
            << QByteArray("111-1|Caf\xC3\xA9|cr\xE8me\r\n") << QStringList{QStringLiteral("Caf\u00E9")} << true
            << QByteArray("111-1|Caf\xE9\r\n");
        // The quote is taken out of the name, and what is left reads as UTF-8.
        QTest::newRow("a double quote inside a sequence")
            << QByteArray("111-1|Caf\xC3\"\xA9\r\n") << QStringList{QStringLiteral("Caf\u00E9")} << true
            << QByteArray("111-1|Caf\xE9\r\n");
        // Bytes that could be either read as UTF-8 in a list of nothing
        // else, and as Windows-1252 beside a name only Windows-1252 reads.
        QTest::newRow("capitals before a no-break space")
            << QByteArray("111-1|IRM\xC3\xA0\r\n222-2|AMANH\xC3\xA0 P\xC5\xA0 \xC2\xA0\r\n")
            << QStringList{QStringLiteral("IRM\u00E0"), QStringLiteral("AMANH\u00E0 P\u0160 \u00A0")} << true
            << QByteArray("111-1|IRM\xE0\r\n222-2|AMANH\xE0 P\x8A \xA0\r\n");
        // The second name reads only as Windows-1252, so the first name is read one byte per
        // character and the save writes both back unchanged.
        QTest::newRow("the same beside Windows-1252")
            << QByteArray("111-1|IRM\xC3\xA0\r\n222-2|JOS\xC9\r\n")
            << QStringList{QStringLiteral("IRM\u00C3\u00A0"), QStringLiteral("JOS\u00C9")} << true
            << QByteArray("111-1|IRM\xC3\xA0\r\n222-2|JOS\xC9\r\n");
    }
    void encodingIsDecidedOnWhatIsKept() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, saved);
        TestSupport::writeFile(listPath(), file);
        list().Read();
        // The local QStringList named names hides the helper function, which is reached through
        // the global scope.
        QCOMPARE(::names(list()), names);
        QCOMPARE(list().TakeReadNotice().contains(QLatin1String("UTF-8")), utf8);
        list().setIsDirty(true);
        QVERIFY(list().Save());
        // Whatever the source encoding, the save writes Windows-1252.
        QCOMPARE(TestSupport::readFile(listPath()), saved);
        list().Read();
        // The saved file must read back as the same names.
        QCOMPARE(::names(list()), names);
    }

    // A name whose Windows-1252 bytes a read would take for UTF-8 is not
    // saved: the file would give back another name.
    void aNameThatWouldReadBackOtherwiseIsNotSaved() {
        // A UTF-8 name whose characters, written as Windows-1252, would again form UTF-8.
        TestSupport::writeFile(listPath(), "111-1|Caf\xC3\x83\xC2\xA9\r\n");
        QCOMPARE(list().Read(), 1);
        QCOMPARE(names(list()), QStringList{QStringLiteral("Caf\u00C3\u00A9")});
        list().setIsDirty(true);
        const Vezedad::ErrorInfo refused = TestSupport::raisedBy([&] { list().Save(); });
        QVERIFY2(refused.Description().contains(QStringLiteral(
                     "The name of product 111-1 holds \"Caf\u00C3\u00A9\", which a later read would take for UTF-8 "
                     "text and give back as \"Caf\u00E9\"")),
                 qPrintable(refused.Description()));
        // The refused save leaves the file's old bytes.
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|Caf\xC3\x83\xC2\xA9\r\n"));
        // Beside a name only Windows-1252 reads it is refused all the same,
        // as such a line reads as UTF-8 in any file; a name whose bytes
        // could be either is saved there as it stands.
        list().Add(QStringLiteral("222-2"), QStringLiteral("\u00C9\u2019"));
        QVERIFY(TestSupport::raisedBy([&] { list().Save(); }).Description().contains(QStringLiteral("give back as")));
        // This name's Windows-1252 bytes could be read either way, and beside 222-2 the file reads
        // as Windows-1252, so the save goes through.
        QVERIFY(list().Edit(QStringLiteral("111-1"), QStringLiteral("MU\u00C3\u2018OZ")));
        QVERIFY(list().Save());
        list().Read();
        QCOMPARE(names(list()), (QStringList{QStringLiteral("MU\u00C3\u2018OZ"), QStringLiteral("\u00C9\u2019")}));
    }

    void savingAnEmptyListEmptiesTheFile() {
        TestSupport::writeFile(listPath(), "111-1|Alpha\r\n");
        list().Read();
        list().Clear();
        // Saving an empty list leaves the file in place with no bytes.
        QVERIFY(list().Save());
        QVERIFY(QFile::exists(listPath()));
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray());
    }

    void saveFailuresKeepTheOldFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("innerSource");
        // The folder row expects number 75 and an inner error from the file-system object. The
        // other rows expect the list's own invalid-property-value error.
        QTest::newRow("the path is a folder") << "folder" << 75 << "Path/File access error: "
                                              << "FileSystemObject";
        QTest::newRow("a character outside the code page")
            << "character" << qint32(Vezedad::errInvalidPropertyValue)
            << "The name of product 100-2 holds the character \"\u03a9\" (U+03A9), which the file cannot hold"
            << "ZozedizIZ";
        QTest::newRow("a line break in a name")
            << "line break" << qint32(Vezedad::errInvalidPropertyValue) << "The name of product 100-2 holds"
            << "ZozedizIZ";
    }

    void saveFailuresKeepTheOldFile() {
        QFETCH(QString, kind);
        QFETCH(qint32, number);
        QFETCH(QString, description);
        QFETCH(QString, innerSource);
        const QByteArray old = "111-1|Alpha\r\n";
        if (kind == QLatin1String("folder")) {
            // A folder at the file's path makes the save's write fail, and the read on it leaves
            // the list empty.
            QVERIFY(QDir().mkpath(listPath()));
            list().Read();
        } else {
            TestSupport::writeFile(listPath(), old);
            list().Read();
        }
        // The new name holds either a character outside Windows-1252 or a line break that would
        // split the saved line.
        list().Add(QStringLiteral("100-2"),
                   kind == QLatin1String("character") ? QStringLiteral("Ohm \u03a9") : QStringLiteral("Two\r\nlines"));
        const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { list().Save(); });
        QCOMPARE(error.Number(), number);
        // The list first, then the reason, a sentence that ends once.
        QVERIFY2(error.Description().startsWith(QStringLiteral("The EPA Product List was not saved. ") + description),
                 qPrintable(error.Description()));
        // The message ends in exactly one full stop, so joining its sentences does not double it.
        QVERIFY2(error.Description().endsWith(QLatin1Char('.')) && !error.Description().endsWith(QStringLiteral("..")),
                 qPrintable(error.Description()));
        // The source names Save first, then after CRLF and an arrow the layer that raised the
        // inner error.
        QCOMPARE(error.Source(), QStringLiteral("ZozedizIZ::EpaDataList.Save\r\n-->") + innerSource);
        // A failed save keeps the list marked as changed.
        QVERIFY(list().IsDirty());
        // The old file keeps its bytes; the folder row has no file to compare.
        if (kind != QLatin1String("folder")) QCOMPARE(TestSupport::readFile(listPath()), old);
    }

    // A file that is there but cannot be read is never replaced by the empty
    // list its failed read left; once it reads, saving works again.
    void anUnreadableFileIsNotOverwritten() {
        QVERIFY(makeSocketFile(listPath()));
        // The read fails on the socket, leaves an empty list and gives a notice.
        QCOMPARE(list().Read(), 0);
        QVERIFY(list().ReadFailed());
        QVERIFY(!list().TakeReadNotice().isEmpty());
        list().Add(QStringLiteral("111-1"), QStringLiteral("Alpha"));
        const Vezedad::ErrorInfo error = TestSupport::raisedBy([&] { list().Save(); });
        QVERIFY(error.Number() != 0); // the failed read's own number
        QVERIFY2(error.Description().startsWith(
                     QStringLiteral("The EPA Product List was not saved. The product list file could not be read, so "
                                    "it is not overwritten")),
                 qPrintable(error.Description()));
        QVERIFY(error.Description().endsWith(QStringLiteral(").")));
        QVERIFY(error.Source().startsWith(QStringLiteral("ZozedizIZ::EpaDataList.Save\r\n-->")));
        QVERIFY(QFileInfo(listPath()).exists());
        // The socket is still there and is not a regular file, so nothing replaced it.
        QVERIFY(!QFileInfo(listPath()).isFile());

        // With the socket removed and a real file written, the next read succeeds and clears
        // ReadFailed.
        QVERIFY(QFile::remove(listPath()));
        TestSupport::writeFile(listPath(), "222-2|Beta\r\n");
        QCOMPARE(list().Read(), 1);
        QVERIFY(!list().ReadFailed());
        list().Add(QStringLiteral("111-1"), QStringLiteral("Alpha"));
        QVERIFY(list().Save());
        QCOMPARE(TestSupport::readFile(listPath()), QByteArray("111-1|Alpha\r\n222-2|Beta\r\n"));
    }

    void fillsListWidgetsAndTables() {
        twoProducts();
        QWidget parent;
        // Owned by parent, so the widgets are deleted with it when the test ends.
        auto* listBox = new QListWidget(&parent);
        listBox->resize(200, 123);
        // An existing row, which filling replaces.
        listBox->addItem(QStringLiteral("old row"));
        list().FillEpaListBox(listBox);
        QCOMPARE(listBox->count(), 2);
        // Each row shows number and name separated by a tab.
        QCOMPARE(listBox->item(0)->text(), QStringLiteral("111-1\tAlpha"));
        QVERIFY(!listBox->isHidden());
        // Filling leaves the list box's size alone.
        QCOMPARE(listBox->height(), 123);

        auto* table = new QTableWidget(5, 2, &parent);
        // A two-column table is cut from five rows to two, with the number in column 0 and the
        // name in column 1.
        list().FillEpaListBox(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("222-2"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Beta"));
        table->setColumnCount(1);
        // With a single column, number and name share one cell, separated by a tab.
        list().FillEpaListBox(table);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("111-1\tAlpha"));

        auto* combo = new QComboBox(&parent);
        combo->addItem(QStringLiteral("kept"));
        // The combo box keeps its one existing item.
        list().FillEpaListBox(combo);
        QCOMPARE(combo->count(), 1);
        list().FillEpaListBox(nullptr);

        list().Clear();
        // Filling from an empty list clears the list box and hides it, and the height stays 123.
        list().FillEpaListBox(listBox);
        QCOMPARE(listBox->count(), 0);
        QVERIFY(listBox->isHidden());
        QCOMPARE(listBox->height(), 123);
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_epalist)
#include "tst_epalist.moc"
