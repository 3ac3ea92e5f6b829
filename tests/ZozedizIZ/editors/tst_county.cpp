#include "support/TestSupport.h"
#include "support/UiScript.h"
#include "support/WindowWalk.h"

#include "Vezedad/foundation/Configuration.h"
#include "Vezedad/foundation/Globals.h"
#include "ZozedizIZ/editors/CountySelector.h"
#include "ZozedizIZ/shell/Globals.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using ZozedizIZ::CountySelector;

namespace {

QListWidget* countyList(QDialog& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("lstCountyCodes")); }

QStringList rows(QDialog& dialog) {
    QStringList texts;
    QListWidget* list = countyList(dialog);
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

QStringList codes(QDialog& dialog) {
    QStringList out;
    for (const QString& row : rows(dialog)) out << row.right(2);
    return out;
}

QString selectedRow(QDialog& dialog) {
    const QList<QListWidgetItem*> selected = countyList(dialog)->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void clickRow(QDialog& dialog, const QString& code) {
    QListWidget* list = countyList(dialog);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->text().right(2) != code) continue;
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        return;
    }
    QFAIL("no such row");
}

void click(QDialog& dialog, const char* name) {
    auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

bool okEnabled(QDialog& dialog) { return dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled(); }

// The codes of the rows a screen reader is told of as current (focused) and
// as selected.
QStringList heard(QListWidget* list, bool selected) {
    QStringList out;
    // Asked afresh, as a screen reader that follows the list's changes
    // does: the cached rows are told of a refill only while a reader runs.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(list))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    if (!view) return {QStringLiteral("<no interface>")};
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* row = view->child(i);
        if (row && (selected ? row->state().selected : row->state().focused))
            out << row->text(QAccessible::Name).right(2);
    }
    return out;
}

// What the list shows highlighted, by the view and as heard: the one row
// that is both current and selected, or "" when no row is either. A row
// current but not chosen (or chosen but not current) fails.
QString shownAsChosen(QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    const QString chosen = selected.isEmpty() ? QString() : selected.first()->text().right(2);
    const QString current = list->currentItem() ? list->currentItem()->text().right(2) : QString();
    const QStringList chosenHeard = chosen.isEmpty() ? QStringList() : QStringList{chosen};
    if (selected.size() > 1 || current != chosen || heard(list, false) != chosenHeard ||
        heard(list, true) != chosenHeard || (!chosen.isEmpty() && list->currentRow() != list->row(selected.first())))
        return QStringLiteral("current %1, selected %2, heard current %3, heard selected %4")
            .arg(current.isEmpty() ? QStringLiteral("none") : current,
                 chosen.isEmpty() ? QStringLiteral("none") : chosen, heard(list, false).join(u','),
                 heard(list, true).join(u','));
    return chosen;
}

QString label(QDialog& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

void store(int behavior, const QString& defaultCode, int sorting) {
    Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
    settings.setCountySelectorBehavior(behavior);
    settings.setCountySelectorDefault(defaultCode);
    settings.setCountySelectorSorting(sorting);
}

} // namespace

class tst_county : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        ZozedizIZ::Globals::Release();
        TestSupport::clearSettings();
    }

    void cleanupTestCase() { ZozedizIZ::Globals::Release(); }

    void readsItsSettingsWhenMade_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("behavior");
        QTest::addColumn<QString>("defaultCode");
        QTest::addColumn<int>("sorting");
        QTest::addColumn<int>("expectedBehavior");
        QTest::addColumn<QString>("expectedDefault");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<QString>("description");
        QTest::newRow("nothing stored") << false << 0 << "" << 0 << 0 << ""
                                        << "01"
                                        << "County Code Popup.";
        QTest::newRow("out of range") << true << 5 << "" << 3 << 0 << ""
                                      << "01"
                                      << "County Code Popup.";
        QTest::newRow("unknown default") << true << 1 << "63" << 0 << 1 << ""
                                         << "01"
                                         << "Using Default County (not set).";
        QTest::newRow("one-digit default") << true << 1 << "7" << 0 << 1 << ""
                                           << "01"
                                           << "Using Default County (not set).";
        QTest::newRow("default, by name") << true << 1 << "01" << 1 << 1 << "01"
                                          << "01"
                                          << "Using Default County 01 (Albany).";
        QTest::newRow("manual entry") << true << 2 << "05" << 1 << 2 << "05"
                                      << "01"
                                      << "County Code - Manual Entry Mode.";
    }

    void readsItsSettingsWhenMade() {
        QFETCH(bool, stored);
        QFETCH(int, behavior);
        QFETCH(QString, defaultCode);
        QFETCH(int, sorting);
        QFETCH(int, expectedBehavior);
        QFETCH(QString, expectedDefault);
        QFETCH(QString, description);
        if (stored) store(behavior, defaultCode, sorting);
        CountySelector selector;
        QCOMPARE(selector.Behavior(), expectedBehavior);
        QCOMPARE(selector.DefaultCode(), expectedDefault);
        QCOMPARE(selector.BehaviorDescription(), description);

        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Select County Codes"));
            QCOMPARE(rows(dialog).size(), 63);
            // Sorted by name when 1 was stored, by code otherwise.
            QCOMPARE(codes(dialog).at(2), sorting == 1 ? QStringLiteral("58") : QStringLiteral("03"));
            QVERIFY(
                dialog.findChild<QRadioButton*>(QStringLiteral("optBehavior%1").arg(expectedBehavior))->isChecked());
            QCOMPARE(!dialog.findChild<QGroupBox*>(QStringLiteral("fraDefaultCounty"))->isHidden(),
                     expectedBehavior == 1);
            QCOMPARE(okEnabled(dialog), expectedBehavior != 1 || !expectedDefault.isEmpty());
            click(dialog, "cmdCancel");
        });
        selector.Setup();
    }

    // Rows are the name in 25 places and the code; both orders end with the
    // out-of-state row, and the chosen county stays chosen across a re-sort.
    void listsTheCountiesByCodeOrByName() {
        CountySelector selector;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            const QStringList byCode = rows(dialog);
            for (const QString& row : byCode) QCOMPARE(row.size(), 27);
            QCOMPARE(byCode.first(), QStringLiteral("Albany                   01"));
            QStringList expectedCodes;
            for (int code = 1; code <= 62; ++code) expectedCodes << QString::number(code).rightJustified(2, u'0');
            QCOMPARE(codes(dialog), expectedCodes << QStringLiteral("99"));

            clickRow(dialog, QStringLiteral("05"));
            QVERIFY(dialog.isVisible()); // in setup a click only selects
            click(dialog, "optSort1");
            const QStringList byName = rows(dialog);
            QCOMPARE(byName.size(), 63);
            QCOMPARE(byName.mid(0, 4), (QStringList{"Albany                   01", "Allegany                 02",
                                                    "Bronx                    58", "Broome                   03"}));
            QCOMPARE(byName.last(), QStringLiteral("Out of State             99"));
            QCOMPARE(byName.at(61), QStringLiteral("Yates                    57"));
            QStringList namesOnly;
            for (const QString& row : byName.mid(0, 62)) namesOnly << row.left(25).trimmed().toLower();
            QStringList sorted = namesOnly;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(namesOnly, sorted);
            QCOMPARE(selectedRow(dialog), QStringLiteral("Cayuga                   05"));
            click(dialog, "cmdOK");
        });
        selector.Setup();
        selector.SaveSettings();
        QCOMPARE(Vezedad::Globals::Configuration().CountySelectorSorting(), 1);
    }

    void onePickListClickChoosesTheCode() {
        CountySelector selector;
        QSignalSpy changed(&selector, &CountySelector::BehaviorChanged);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(selectedRow(dialog), QStringLiteral("Cayuga                   05"));
            clickRow(dialog, QStringLiteral("14"));
            QVERIFY(!dialog.isVisible());
        });
        QCOMPARE(selector.GetCountyCode(QStringLiteral("5")), QStringLiteral("14"));
        QCOMPARE(changed.count(), 0);

        // The keyboard picks too: Escape is Cancel, Enter is OK.
        ui.expectModal([&](QDialog& dialog) { QTest::keyClick(countyList(dialog), Qt::Key_Escape); });
        QCOMPARE(selector.GetCountyCode(), QString());
        ui.expectModal([&](QDialog& dialog) {
            QTest::keyClick(countyList(dialog), Qt::Key_Down);
            QTest::keyClick(countyList(dialog), Qt::Key_Return);
        });
        QCOMPARE(selector.GetCountyCode(), QStringLiteral("15"));
    }

    // An unknown code leaves no row of an earlier code chosen, and none of
    // its own: the pop-up opens with no county chosen and OK off until one
    // is; Esc gives none.
    void unknownCodeChoosesNoRow() {
        CountySelector selector;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) { click(dialog, "cmdOK"); });
        QCOMPARE(selector.GetCountyCode(QStringLiteral("5")), QStringLiteral("05"));
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(selectedRow(dialog), QString());
            QCOMPARE(shownAsChosen(countyList(dialog)), QString());
            QVERIFY(!okEnabled(dialog));
            QTest::keyClick(countyList(dialog), Qt::Key_Escape);
        });
        QCOMPARE(selector.GetCountyCode(QStringLiteral("75")), QString());
    }

    // Every time the pop-up opens, the keys work on its list at once: the
    // focus is in it, however the showing before ended, and the row shown
    // highlighted (current and chosen) is the cell's county, else the one
    // last picked (a row passed over before Esc is not picked), else none.
    // Enter (in the list or on OK) takes the highlighted county; with none
    // highlighted OK is off and Enter leaves the list open until a county is
    // picked or Esc is pressed. The first Down picks the first row.
    void popUpOpensReadyForTheKeys_data() {
        QTest::addColumn<QString>("before");   // how the showing before ended ("" none, else it showed "01")
        QTest::addColumn<QString>("code");     // the cell's code
        QTest::addColumn<QString>("shown");    // the county highlighted when the list opens
        QTest::addColumn<QStringList>("keys"); // "Tab>name" tabs to that control
        QTest::addColumn<QString>("chosen");   // "open" when the list is still open after the keys
        const QStringList downEnter{"Down", "Enter"};
        QTest::newRow("first showing, Down") << ""
                                             << ""
                                             << "" << downEnter << "01";
        QTest::newRow("first showing, Enter") << ""
                                              << ""
                                              << "" << QStringList{"Enter"} << "open";
        QTest::newRow("first showing, Enter on Sort By") << ""
                                                         << ""
                                                         << "" << QStringList{"Tab>optSort0", "Enter"} << "open";
        QTest::newRow("first showing, Down, Up, Enter") << ""
                                                        << ""
                                                        << "" << QStringList{"Down", "Down", "Up", "Enter"} << "01";
        QTest::newRow("after Cancel by the keys") << "Tab>cmdCancel"
                                                  << "5"
                                                  << "05" << downEnter << "06";
        QTest::newRow("after Cancel, no code") << "Tab>cmdCancel"
                                               << ""
                                               << "" << QStringList{"Enter"} << "open";
        QTest::newRow("after OK by the keys") << "Tab>cmdOK"
                                              << "5"
                                              << "05" << downEnter << "06";
        QTest::newRow("after the close box") << "close"
                                             << ""
                                             << "01" << downEnter << "02";
        QTest::newRow("the last pick, Enter") << "Tab>cmdOK"
                                              << ""
                                              << "01" << QStringList{"Enter"} << "01";
        QTest::newRow("Enter on OK") << "Tab>cmdCancel"
                                     << ""
                                     << "" << QStringList{"Down", "Tab>cmdOK", "Enter"} << "01";
        QTest::newRow("unknown code, Enter") << "Tab>cmdOK"
                                             << "75"
                                             << "" << QStringList{"Enter"} << "open";
    }
    void popUpOpensReadyForTheKeys() {
        QFETCH(QString, before);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QFETCH(QStringList, keys);
        QFETCH(QString, chosen);
        CountySelector selector;
        TestSupport::UiScript ui;
        const auto press = [](QDialog& dialog, const QString& key) {
            QVERIFY(dialog.focusWidget());
            if (key.startsWith(QStringLiteral("Tab>"))) {
                for (int i = 0; i < 20 && dialog.focusWidget()->objectName() != key.mid(4); ++i)
                    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
                QCOMPARE(dialog.focusWidget()->objectName(), key.mid(4));
            } else {
                QTest::keyClick(dialog.focusWidget(), key == QStringLiteral("Down") ? Qt::Key_Down
                                                      : key == QStringLiteral("Up") ? Qt::Key_Up
                                                                                    : Qt::Key_Return);
            }
        };
        if (!before.isEmpty()) {
            ui.expectModal([&](QDialog& dialog) {
                if (before == QStringLiteral("close")) {
                    dialog.close();
                    return;
                }
                press(dialog, before);
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
            });
            selector.GetCountyCode(QStringLiteral("1"));
        }
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(dialog.focusWidget(), countyList(dialog));
            QCOMPARE(shownAsChosen(countyList(dialog)), shown);
            QCOMPARE(okEnabled(dialog), !shown.isEmpty());
            for (const QString& key : keys) press(dialog, key);
            QCOMPARE(dialog.isVisible(), chosen == QStringLiteral("open"));
            if (dialog.isVisible()) QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(selector.GetCountyCode(code), chosen == QStringLiteral("open") ? QString() : chosen);
    }

    // Typing in the pop-up moves the highlight as a list box's typing does,
    // in either order: digits to the county whose code begins with them,
    // letters to the one whose name does; the same letter again goes on to
    // the next; text that no county begins with moves nothing. Enter takes
    // what is highlighted. Each showing starts its typing afresh ("|": Enter,
    // and the list shown again on the county picked).
    void typingMovesTheHighlight_data() {
        QTest::addColumn<int>("sorting");
        QTest::addColumn<QString>("code"); // the cell's
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen"); // highlighted after the typing, and what Enter gives
        for (const int sorting : {0, 1}) {
            const auto row = [sorting](const char* name, const char* code, const char* typed, const char* chosen) {
                QTest::addRow("%s, %s", sorting == 0 ? "by code" : "by name", name)
                    << sorting << QString::fromLatin1(code) << QString::fromLatin1(typed)
                    << QString::fromLatin1(chosen);
            };
            row("a code, none highlighted", "", "07", "07");
            row("a code, from another county", "14", "07", "07");
            row("out of state", "5", "99", "99");
            row("a code's first digit", "", "6", "60");
            row("a name's first letters", "14", "che", "07");
            row("a name in capitals", "", "CHENANGO", "08");
            row("a name with a blank", "", "new y", "60");
            row("a name that differs late", "", "ste", "46");
            row("the same letter again", "", "ss", sorting == 0 ? "41" : "42");
            row("no name begins so", "14", "zq", "14");
            row("no code begins so", "14", "88", "14");
            row("typed afresh at the next showing", "", "07|14", "14");
        }
    }
    void typingMovesTheHighlight() {
        QFETCH(int, sorting);
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        store(0, QString(), sorting);
        CountySelector selector;
        TestSupport::UiScript ui;
        // Keys that follow each other make one text however slowly the test
        // runs: only a new showing starts a new one here.
        const int interval = QApplication::keyboardInputInterval();
        QApplication::setKeyboardInputInterval(std::numeric_limits<int>::max());
        const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
        const QStringList showings = typed.split(u'|');
        QString picked;
        for (qsizetype i = 0; i < showings.size(); ++i) {
            const bool last = i == showings.size() - 1;
            ui.expectModal([&](QDialog& dialog) {
                QListWidget* list = countyList(dialog);
                QCOMPARE(dialog.focusWidget(), list);
                for (const QChar key : showings[i]) {
                    QTest::keyClicks(list, QString(key));
                    // Highlighted is chosen, as the view shows it and as a
                    // screen reader hears it.
                    QVERIFY2(shownAsChosen(list).size() <= 2, qPrintable(shownAsChosen(list)));
                }
                if (last) QCOMPARE(shownAsChosen(list), chosen);
                QTest::keyClick(list, Qt::Key_Return);
                QVERIFY(!dialog.isVisible());
            });
            picked = selector.GetCountyCode(i == 0 ? code : QString());
        }
        QCOMPARE(picked, chosen);
    }

    // Whatever keys move in the pop-up, the row it shows highlighted, by the
    // view and to a screen reader, is the one chosen, or none is: and Enter
    // takes exactly that row, or, with none, leaves the list open. Each
    // showing starts on the cell's county, else on the last one picked, else
    // on none. Random key runs from a fixed seed, so a failure repeats.
    void whatIsHighlightedIsWhatEnterPicks() {
        CountySelector selector;
        TestSupport::UiScript ui;
        QRandomGenerator random(20261212);
        const QStringList keyNames{"Down",      "Up",      "PgDn", "PgUp", "Home",       "End",  "Ctrl+Space", "Space",
                                   "Ctrl+Down", "Ctrl+Up", "S",    "W",    "Ctrl+click", "sort", "away"};
        const QStringList cellCodes{"", "", "", "5", "75", "99"};
        QString lastPicked;
        for (int run = 0; run < 40; ++run) {
            const QString code = cellCodes[random.bounded(int(cellCodes.size()))];
            QString expectedStart = lastPicked;
            if (!code.isEmpty())
                expectedStart = code == QStringLiteral("75") ? QString() : code.rightJustified(2, u'0');
            QStringList keys;
            for (int k = random.bounded(1, 9); k > 0; --k) keys << keyNames[random.bounded(int(keyNames.size()))];
            const bool closeBox = random.bounded(2) == 0;
            QString highlighted;
            ui.expectModal([&](QDialog& dialog) {
                QListWidget* list = countyList(dialog);
                const QString where =
                    QStringLiteral("run %1, code \"%2\", keys %3").arg(run).arg(code, keys.join(u' '));
                QVERIFY2(shownAsChosen(list) == expectedStart,
                         qPrintable(where + QStringLiteral(": starts ") + shownAsChosen(list)));
                for (const QString& key : keys) {
                    if (key == QStringLiteral("sort")) {
                        // To Sort By, the other order by its arrow key, and back.
                        QTest::keyClick(list, Qt::Key_Tab);
                        QTest::keyClick(dialog.focusWidget(),
                                        dialog.findChild<QRadioButton*>(QStringLiteral("optSort0"))->isChecked()
                                            ? Qt::Key_Right
                                            : Qt::Key_Left);
                        QTest::keyClick(dialog.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                    } else if (key == QStringLiteral("away")) {
                        QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
                        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
                    } else if (key == QStringLiteral("Ctrl+click")) {
                        if (QListWidgetItem* item = list->currentItem())
                            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                              list->visualItemRect(item).center());
                    } else {
                        const bool ctrl = key.startsWith(QStringLiteral("Ctrl+"));
                        const QString name = ctrl ? key.mid(5) : key;
                        const Qt::Key qtKey = name == QStringLiteral("Down")    ? Qt::Key_Down
                                              : name == QStringLiteral("Up")    ? Qt::Key_Up
                                              : name == QStringLiteral("PgDn")  ? Qt::Key_PageDown
                                              : name == QStringLiteral("PgUp")  ? Qt::Key_PageUp
                                              : name == QStringLiteral("Home")  ? Qt::Key_Home
                                              : name == QStringLiteral("End")   ? Qt::Key_End
                                              : name == QStringLiteral("Space") ? Qt::Key_Space
                                              : name == QStringLiteral("S")     ? Qt::Key_S
                                                                                : Qt::Key_W;
                        QTest::keyClick(list, qtKey, ctrl ? Qt::ControlModifier : Qt::NoModifier);
                    }
                    QVERIFY2(dialog.focusWidget() == list, qPrintable(where + QStringLiteral(": focus left the list")));
                    highlighted = shownAsChosen(list);
                    QVERIFY2(highlighted.size() <= 2,
                             qPrintable(where + QStringLiteral(", after ") + key + QStringLiteral(": ") + highlighted));
                    QCOMPARE(okEnabled(dialog), !highlighted.isEmpty());
                }
                highlighted = shownAsChosen(list);
                QTest::keyClick(list, Qt::Key_Return);
                QVERIFY2(dialog.isVisible() == highlighted.isEmpty(), qPrintable(where));
                if (!dialog.isVisible()) return;
                // Left open: nothing was picked, and the window goes as the
                // user closes it.
                if (closeBox)
                    dialog.close();
                else
                    QTest::keyClick(list, Qt::Key_Escape);
            });
            QCOMPARE(selector.GetCountyCode(code), highlighted);
            if (!highlighted.isEmpty()) lastPicked = highlighted;
        }
    }

    // Choosing a default in the pop-up before any county is picked leaves
    // the default unset and OK off (Enter does nothing) until the user picks
    // one; Esc then keeps the pick list, with no default.
    void aDefaultInThePopUpWaitsForAPick() {
        CountySelector selector;
        QSignalSpy changed(&selector, &CountySelector::BehaviorChanged);
        TestSupport::UiScript ui;
        for (const bool pick : {false, true}) {
            ui.expectModal([&](QDialog& dialog) {
                QCOMPARE(selectedRow(dialog), QString());
                click(dialog, "optBehavior1");
                QCOMPARE(dialog.focusWidget()->objectName(), QStringLiteral("optBehavior1"));
                QCOMPARE(label(dialog, "lblDefaultCode"), QString());
                QVERIFY(!okEnabled(dialog));
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
                QVERIFY(dialog.isVisible());
                if (!pick) {
                    QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                    return;
                }
                countyList(dialog)->setFocus();
                QTest::keyClick(countyList(dialog), Qt::Key_Return);
                QVERIFY(dialog.isVisible());
                QTest::keyClick(countyList(dialog), Qt::Key_Down);
                QCOMPARE(label(dialog, "lblDefaultCode"), QStringLiteral("01"));
                QTest::keyClick(countyList(dialog), Qt::Key_Return);
            });
            QCOMPARE(selector.GetCountyCode(), pick ? QStringLiteral("01") : QString());
            QCOMPARE(selector.Behavior(), pick ? 1 : 0);
            QCOMPARE(selector.DefaultCode(), pick ? QStringLiteral("01") : QString());
            QCOMPARE(changed.count(), pick ? 1 : 0);
        }
    }

    // Tab goes round the window in the order it is drawn: the list, Sort By
    // beside it, OK, Cancel, then the options below; Shift+Tab goes back.
    void tabFollowsTheDrawnOrder() {
        CountySelector selector;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            const QStringList drawn{"lstCountyCodes", "optSort", "cmdOK", "cmdCancel", "optBehavior", "lstCountyCodes"};
            for (const bool forward : {true, false}) {
                countyList(dialog)->setFocus();
                const QList<QWidget*> cycle = TestSupport::tabCycle(dialog, forward);
                QStringList names;
                // An option group is one stop, whichever option it lands on.
                for (QWidget* stop : cycle)
                    names << (stop ? stop->objectName().remove(QRegularExpression(QStringLiteral("\\d$")))
                                   : QStringLiteral("-"));
                QStringList expected = drawn;
                if (!forward) std::reverse(expected.begin(), expected.end());
                QCOMPARE(names, expected);
                QVERIFY2(TestSupport::unreachedStops(dialog, cycle).isEmpty(), qPrintable(TestSupport::pathOf(cycle)));
            }
            click(dialog, "cmdCancel");
        });
        selector.Setup();
    }

    void defaultAndManualModesShowNothing_data() {
        QTest::addColumn<int>("behavior");
        QTest::addColumn<QString>("defaultCode");
        QTest::addColumn<QString>("code");
        QTest::newRow("manual entry") << 2 << "05"
                                      << "";
        QTest::newRow("default set") << 1 << "01"
                                     << "01";
        QTest::newRow("no default") << 1 << ""
                                    << "";
    }

    void defaultAndManualModesShowNothing() {
        QFETCH(int, behavior);
        QFETCH(QString, defaultCode);
        QFETCH(QString, code);
        store(behavior, defaultCode, 0);
        CountySelector selector;
        QCOMPARE(selector.GetCountyCode(QStringLiteral("12")), code);
    }

    void cancelRestoresWhatWasLastConfirmed() {
        store(1, QStringLiteral("01"), 0);
        CountySelector selector;
        QSignalSpy changed(&selector, &CountySelector::BehaviorChanged);
        const QString description = selector.BehaviorDescription();
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(selectedRow(dialog).right(2), QStringLiteral("01"));
            clickRow(dialog, QStringLiteral("05"));
            QCOMPARE(label(dialog, "lblDefaultCode"), QStringLiteral("05"));
            QCOMPARE(label(dialog, "lblDefaultName"), QStringLiteral("Cayuga"));
            click(dialog, "cmdCancel");
        });
        selector.Setup();
        QCOMPARE(selector.DefaultCode(), QStringLiteral("01"));
        QCOMPARE(selector.BehaviorDescription(), description);

        // In the pop-up: switched to manual entry, then cancelled.
        selector.setBehavior(ZozedizIZ::csShowPickList);
        changed.clear();
        ui.expectModal([&](QDialog& dialog) {
            click(dialog, "optBehavior2");
            QVERIFY(!countyList(dialog)->isEnabled());
            click(dialog, "cmdCancel");
        });
        QCOMPARE(selector.GetCountyCode(QStringLiteral("3")), QString());
        QCOMPARE(selector.Behavior(), 1); // the last confirmed one, not the public set
        QCOMPARE(selector.DefaultCode(), QStringLiteral("01"));
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(selectedRow(dialog).right(2), QStringLiteral("01"));
            click(dialog, "cmdCancel");
        });
        selector.Setup();
        QCOMPARE(changed.count(), 0);
    }

    void choosingADefaultInSetup() {
        CountySelector selector;
        QSignalSpy changed(&selector, &CountySelector::BehaviorChanged);
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) {
            click(dialog, "optBehavior1");
            QVERIFY(!dialog.findChild<QGroupBox*>(QStringLiteral("fraDefaultCounty"))->isHidden());
            QVERIFY(!okEnabled(dialog));
            // Heard as not set, not by the frame's title (the walk checks).
            TestSupport::walkWindow(dialog);
            clickRow(dialog, QStringLiteral("05"));
            QVERIFY(dialog.isVisible());
            QVERIFY(okEnabled(dialog));
            QCOMPARE(label(dialog, "lblDefaultName"), QStringLiteral("Cayuga"));
            QCOMPARE(TestSupport::accessibleName(dialog.findChild<QLabel*>(QStringLiteral("lblDefaultCode"))),
                     QStringLiteral("County Code: 05"));
            click(dialog, "cmdOK");
        });
        selector.Setup();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), int(ZozedizIZ::csUseDefaultCode));
        QCOMPARE(selector.BehaviorDescription(), QStringLiteral("Using Default County 05 (Cayuga)."));
        QCOMPARE(selector.GetCountyCode(), QStringLiteral("05"));

        // Nothing changed: nothing raised.
        ui.expectModal([&](QDialog& dialog) { click(dialog, "cmdOK"); });
        selector.Setup();
        QCOMPARE(changed.count(), 1);
    }

    void publicPropertiesRaiseOnceWithWhatTheyStored() {
        store(1, QStringLiteral("01"), 0);
        CountySelector selector;
        QSignalSpy changed(&selector, &CountySelector::BehaviorChanged);
        selector.setDefaultCode(QStringLiteral("03"));
        QCOMPARE(selector.DefaultCode(), QStringLiteral("03"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        selector.setDefaultCode(QStringLiteral("03"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(selector.GetCountyCode(), QStringLiteral("03"));

        selector.setBehavior(5); // stored as the pick list
        QCOMPARE(selector.Behavior(), 0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toInt(), 0);
        selector.setBehavior(-1);
        QCOMPARE(changed.count(), 2);
        selector.setBehavior(ZozedizIZ::csDisablePopup);
        QCOMPARE(changed.at(2).at(0).toInt(), 2);
    }

    // The close box counts as OK; the next showing loads the window afresh.
    void closeBoxActsAsOk() {
        CountySelector selector;
        TestSupport::UiScript ui;
        ui.expectModal([&](QDialog& dialog) { dialog.close(); });
        QCOMPARE(selector.GetCountyCode(QStringLiteral("5")), QStringLiteral("05"));
        ui.expectModal([&](QDialog& dialog) {
            QCOMPARE(selectedRow(dialog).right(2), QStringLiteral("05"));
            QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("optBehavior0"))->isChecked());
            QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("optSort0"))->isChecked());
            clickRow(dialog, QStringLiteral("07"));
        });
        QCOMPARE(selector.GetCountyCode(), QStringLiteral("07"));
    }

    void settingsAreSavedWhenTheSelectorEnds() {
        {
            CountySelector selector;
            TestSupport::UiScript ui;
            ui.expectModal([&](QDialog& dialog) {
                click(dialog, "optSort1");
                clickRow(dialog, QStringLiteral("62"));
                click(dialog, "optBehavior1");
                click(dialog, "cmdOK");
            });
            selector.Setup();
            QCOMPARE(selector.DefaultCode(), QStringLiteral("62"));
        }
        // Read back from the stored settings, not from the cache.
        Vezedad::Globals::Release();
        Vezedad::Configuration& settings = Vezedad::Globals::Configuration();
        QCOMPARE(settings.CountySelectorBehavior(), 1);
        QCOMPARE(settings.CountySelectorDefault(), QStringLiteral("62"));
        QCOMPARE(settings.CountySelectorSorting(), 1);
    }
};

QTEST_MAIN(tst_county)
#include "tst_county.moc"
