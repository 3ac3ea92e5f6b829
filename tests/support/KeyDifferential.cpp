#include "KeyDifferential.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <memory>

namespace TestSupport {

namespace {

// What a box shows and can do: the comparison after every step.
struct State {
    QString text;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;
    bool undo = false;
    bool redo = false;
    int index = -1; // an editable combo box's current item

    bool operator==(const State&) const = default;

    QString describe() const {
        return QStringLiteral("\"%1\" cursor %2 selection %3+%4 undo %5 redo %6 item %7")
            .arg(text.left(120))
            .arg(cursor)
            .arg(selectionStart)
            .arg(selectionLength)
            .arg(undo)
            .arg(redo)
            .arg(index);
    }
};

enum class Kind {
    Type,
    InputMethod,
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    ShiftLeft,
    ShiftRight,
    ShiftHome,
    ShiftEnd,
    SelectAll,
    Undo,
    RedoShiftZ,
    RedoY,
    Cut,
    Copy,
    Paste,
    ShiftInsert,
    MenuPaste,
    MenuUndo,
    DoubleClick,
    Clipboard,
    Up,
    Down,
};

struct Step {
    Kind kind = Kind::Type;
    QString text; // typed, committed or put on the clipboard
    int at = 0;   // where a double click lands

    QString describe() const {
        static const char* const names[] = {
            "type",         "input method", "Backspace",   "Delete",     "Left",      "Right",        "Home",
            "End",          "Shift+Left",   "Shift+Right", "Shift+Home", "Shift+End", "Ctrl+A",       "Ctrl+Z",
            "Ctrl+Shift+Z", "Ctrl+Y",       "Ctrl+X",      "Ctrl+C",     "Ctrl+V",    "Shift+Insert", "menu Paste",
            "menu Undo",    "double click", "clipboard",   "Up",         "Down"};
        QString out = QString::fromLatin1(names[int(kind)]);
        if (kind == Kind::Type || kind == Kind::InputMethod || kind == Kind::Clipboard)
            out += QStringLiteral(" \"%1\"").arg(text.left(40));
        if (kind == Kind::DoubleClick) out += QStringLiteral(" at %1").arg(at);
        return out;
    }

    bool pastes() const { return kind == Kind::Paste || kind == Kind::ShiftInsert || kind == Kind::MenuPaste; }
    bool undoes() const {
        return kind == Kind::Undo || kind == Kind::RedoShiftZ || kind == Kind::RedoY || kind == Kind::MenuUndo;
    }
};

// One box and where its keys go.
struct Side {
    QLineEdit* line = nullptr;
    QComboBox* combo = nullptr;
    QWidget* keys = nullptr;

    State state() const {
        State s;
        s.text = line->text();
        s.cursor = line->cursorPosition();
        s.selectionStart = line->selectionStart();
        s.selectionLength = int(line->selectedText().size());
        s.undo = line->isUndoAvailable();
        s.redo = line->isRedoAvailable();
        s.index = combo ? combo->currentIndex() : -1;
        return s;
    }

    // Puts the text, cursor and selection of s into the box, with no undo
    // history.
    void take(const State& s) const {
        line->setText(s.text);
        if (s.selectionLength > 0) {
            if (s.cursor == s.selectionStart)
                line->setSelection(s.selectionStart + s.selectionLength, -s.selectionLength);
            else
                line->setSelection(s.selectionStart, s.selectionLength);
        } else {
            line->setCursorPosition(s.cursor);
        }
    }
};

void typeText(QWidget* target, const QString& text) {
    const QChar c = text.at(0);
    const Qt::Key key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, target, key, text, Qt::NoModifier);
}

void commitText(QWidget* target, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
}

// Opens the box's context menu as its key does, and chooses by mnemonic;
// a choice that is disabled leaves the menu, which Esc then closes.
bool menuChoice(QLineEdit* line, Qt::Key choice) {
    QPointer<QWidget> active = QApplication::activeWindow();
    const QRect cursor = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at(std::clamp(cursor.center().x(), 1, std::max(1, line->width() - 2)), line->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, line->mapToGlobal(at));
    QCoreApplication::sendEvent(line, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    QTest::keyClick(menu, choice);
    if (QApplication::activePopupWidget() == menu) QTest::keyClick(menu, Qt::Key_Escape);
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; })) return false;
    QCoreApplication::processEvents();
    // Where no window manager gives the keys back to the window that had
    // them (the offscreen platform activates a popup and then nothing), the
    // test does.
    if (active && QApplication::activeWindow() != active) {
        active->activateWindow();
        return QTest::qWaitForWindowActive(active);
    }
    return true;
}

// A double click a quarter into the character at, in each box's own font and
// alignment: the box takes the nearest place between two characters, at.
void doubleClick(QLineEdit* line, int at) {
    const auto xOf = [line](int position) {
        line->setCursorPosition(position);
        return line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    const int after = at < line->text().size() ? xOf(at + 1) : -1;
    const int before = xOf(at);
    const int x = after < 0 ? before + 1 : before + std::max(1, (after - before) / 4);
    QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

// Applies step to side; false when it could not be done (a menu that did
// not open).
bool apply(const Side& side, const Step& step, const QString& typed) {
    QWidget* k = side.keys;
    switch (step.kind) {
    case Kind::Type:
        if (!typed.isEmpty()) typeText(k, typed);
        return true;
    case Kind::InputMethod: commitText(k, step.text); return true;
    case Kind::Backspace: QTest::keyClick(k, Qt::Key_Backspace); return true;
    case Kind::Delete: QTest::keyClick(k, Qt::Key_Delete); return true;
    case Kind::Left: QTest::keyClick(k, Qt::Key_Left); return true;
    case Kind::Right: QTest::keyClick(k, Qt::Key_Right); return true;
    case Kind::Home: QTest::keyClick(k, Qt::Key_Home); return true;
    case Kind::End: QTest::keyClick(k, Qt::Key_End); return true;
    case Kind::ShiftLeft: QTest::keyClick(k, Qt::Key_Left, Qt::ShiftModifier); return true;
    case Kind::ShiftRight: QTest::keyClick(k, Qt::Key_Right, Qt::ShiftModifier); return true;
    case Kind::ShiftHome: QTest::keyClick(k, Qt::Key_Home, Qt::ShiftModifier); return true;
    case Kind::ShiftEnd: QTest::keyClick(k, Qt::Key_End, Qt::ShiftModifier); return true;
    case Kind::SelectAll: QTest::keyClick(k, Qt::Key_A, Qt::ControlModifier); return true;
    case Kind::Undo: QTest::keyClick(k, Qt::Key_Z, Qt::ControlModifier); return true;
    case Kind::RedoShiftZ: QTest::keyClick(k, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); return true;
    case Kind::RedoY: QTest::keyClick(k, Qt::Key_Y, Qt::ControlModifier); return true;
    case Kind::Cut: QTest::keyClick(k, Qt::Key_X, Qt::ControlModifier); return true;
    case Kind::Copy: QTest::keyClick(k, Qt::Key_C, Qt::ControlModifier); return true;
    case Kind::Paste: QTest::keyClick(k, Qt::Key_V, Qt::ControlModifier); return true;
    case Kind::ShiftInsert: QTest::keyClick(k, Qt::Key_Insert, Qt::ShiftModifier); return true;
    case Kind::MenuPaste: return menuChoice(side.line, Qt::Key_P);
    case Kind::MenuUndo: return menuChoice(side.line, Qt::Key_U);
    case Kind::DoubleClick: doubleClick(side.line, step.at); return true;
    case Kind::Clipboard: return true;
    case Kind::Up: QTest::keyClick(k, Qt::Key_Up); return true;
    case Kind::Down: QTest::keyClick(k, Qt::Key_Down); return true;
    }
    return true;
}

// What a paste puts in a box holding s: the clipboard over the selection,
// or at the cursor, whole.
State pastedWhole(const State& s, const QString& clip) {
    State out = s;
    const int from = s.selectionLength > 0 ? s.selectionStart : s.cursor;
    out.text.replace(from, s.selectionLength, clip);
    out.cursor = from + int(clip.size());
    out.selectionStart = -1;
    out.selectionLength = 0;
    return out;
}

class Run {
public:
    Run(const TypedBox& box, quint32 seed) : m_box(box), m_seed(seed), m_random(seed) {
        m_ours.line = box.line;
        m_ours.combo = box.combo;
        m_ours.keys = QApplication::focusWidget();

        // The plain box, beside ours in a window of its own that never
        // takes the focus or the keys from ours.
        m_window = std::make_unique<QWidget>(nullptr, Qt::ToolTip);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(m_window.get());
        if (box.combo) {
            auto* combo = new QComboBox(m_window.get());
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setCompleter(nullptr);
            for (int i = 0; i < box.combo->count(); ++i) combo->addItem(box.combo->itemText(i));
            combo->setFocusPolicy(Qt::NoFocus);
            m_plain.combo = combo;
            m_plain.line = combo->lineEdit();
            m_plain.keys = combo;
            layout->addWidget(combo);
        } else {
            m_plain.line = new QLineEdit(m_window.get());
            m_plain.keys = m_plain.line;
            layout->addWidget(m_plain.line);
        }
        m_plain.line->setFocusPolicy(Qt::NoFocus);
        m_plain.line->setFont(box.line->font());
        if (box.limit > 0) m_plain.line->setMaxLength(box.limit);
        m_window->resize(std::max(box.line->width(), 120), m_window->sizeHint().height());
        m_window->move(box.line->mapToGlobal(QPoint(0, box.line->height() + 40)));
        m_window->show();
        // A box of the same kind to try a step on, for the rule.
        m_probe.line = new QLineEdit(m_window.get());
        m_probe.line->hide();
        m_probe.keys = m_probe.line;
        if (box.limit > 0) m_probe.line->setMaxLength(box.limit);
    }

    bool start() {
        QGuiApplication::clipboard()->setText(clipboardText());
        if (!m_ours.keys || (m_ours.keys != m_ours.line && m_ours.keys != m_ours.combo))
            return fail(QStringLiteral("the box does not hold the focus"));
        if (m_ours.combo) m_plain.combo->setCurrentIndex(m_ours.combo->currentIndex());
        State now = m_ours.state();
        if (now.undo || now.redo) {
            // The history ours came with is not the plain box's: both start
            // without one.
            m_ours.take(now);
            now = m_ours.state();
        }
        m_plain.take(now);
        return compare(QStringLiteral("at the start"));
    }

    bool step(int n) {
        m_n = n;
        const Step s = next();
        m_history.push_back(s.describe());
        if (m_history.size() > 14) m_history.pop_front();
        if (s.kind == Kind::Clipboard) {
            QGuiApplication::clipboard()->setText(s.text);
            return true;
        }
        const State before = m_ours.state();
        const QString typed = s.kind == Kind::Type && m_box.keyTypes ? m_box.keyTypes(s.text.at(0)) : s.text;
        const QString clip = QGuiApplication::clipboard()->text();
        const QString inserted = s.pastes() ? clip : s.kind == Kind::Type || s.kind == Kind::InputMethod ? typed : "";
        const QString plainText = m_plain.line->text();
        const bool ruled = m_box.rule && !s.undoes() && !(s.pastes() && m_box.pastesPastRule) && changesText(s, typed);
        const int toldBefore = told();
        if (!apply(m_ours, s, s.text)) return fail(QStringLiteral("the step could not be done on ours"));
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() != m_ours.keys) {
            const QWidget* now = QApplication::focusWidget();
            return fail(QStringLiteral("ours lost the focus to ") +
                        (now ? QString::fromLatin1(now->metaObject()->className()) + u' ' + now->objectName()
                             : QStringLiteral("nothing")));
        }
        const State after = m_ours.state();
        if (qEnvironmentVariableIsSet("ZIDIVO_TYPING_TRACE"))
            qDebug().noquote() << m_n << s.describe() << "|" << before.describe() << "->" << after.describe() << "told"
                               << told() - toldBefore;

        if (told() > toldBefore) {
            // Refused with a word: as if the key had not been pressed.
            ++m_report.toldRefusals;
            if (std::none_of(inserted.begin(), inserted.end(), [&](QChar c) { return m_box.refusable.contains(c); }))
                return fail(QStringLiteral("a refusal was told of a change that brings nothing refused"));
            if (after != before) return fail(QStringLiteral("a told refusal left a trace"), before);
            return compare(QStringLiteral("after a told refusal"));
        }
        if (ruled && refusedByRule(plainText)) {
            ++m_report.ruleRefusals;
            if (after != before) return fail(QStringLiteral("a refusal by the rule left a trace"), before);
            return compare(QStringLiteral("after a refusal by the rule"));
        }
        if (s.pastes() && !(clip.isEmpty() && before.selectionLength == 0)) {
            const State whole = pastedWhole(before, clip);
            State shown = after;
            shown.undo = whole.undo;
            shown.redo = whole.redo;
            if (shown != whole) return fail(QStringLiteral("the paste did not go in whole at the cursor"), whole);
            if (m_box.limit > 0 && whole.text.size() > m_box.limit) return pastedBeyondLimit(before, whole);
        }
        const State plainBefore = m_plain.state();
        if (s.kind == Kind::Type && typed.size() == 1 && m_box.limit > 0 && plainBefore.selectionLength == 0 &&
            plainBefore.text.size() >= m_box.limit)
            ++m_report.limitStops;
        if (!apply(m_plain, s, typed)) return fail(QStringLiteral("the step could not be done on the plain box"));
        QCoreApplication::processEvents();
        if (s.undoes() && after.text != before.text) ++m_report.undoneAlike;
        return compare(QString());
    }

    const TypingReport& report() const { return m_report; }
    bool failed() const { return m_failed; }

private:
    Step next() {
        struct Weighted {
            Kind kind;
            int weight;
        };
        static const Weighted table[] = {
            {Kind::Type, 40},     {Kind::InputMethod, 2}, {Kind::Backspace, 7},   {Kind::Delete, 7},
            {Kind::Left, 8},      {Kind::Right, 8},       {Kind::Home, 3},        {Kind::End, 3},
            {Kind::ShiftLeft, 5}, {Kind::ShiftRight, 5},  {Kind::ShiftHome, 2},   {Kind::ShiftEnd, 2},
            {Kind::SelectAll, 2}, {Kind::Undo, 6},        {Kind::RedoShiftZ, 2},  {Kind::RedoY, 2},
            {Kind::Cut, 2},       {Kind::Copy, 2},        {Kind::Paste, 4},       {Kind::ShiftInsert, 2},
            {Kind::MenuPaste, 1}, {Kind::MenuUndo, 1},    {Kind::DoubleClick, 2}, {Kind::Clipboard, 4},
            {Kind::Up, 1},        {Kind::Down, 1},
        };
        for (;;) {
            int total = 0;
            for (const Weighted& w : table) total += w.weight;
            int pick = int(m_random.bounded(total));
            Kind kind = Kind::Type;
            for (const Weighted& w : table) {
                if (pick < w.weight) {
                    kind = w.kind;
                    break;
                }
                pick -= w.weight;
            }
            Step s;
            s.kind = kind;
            if ((kind == Kind::MenuPaste || kind == Kind::MenuUndo) && (!m_box.contextMenu || m_box.combo)) continue;
            if ((kind == Kind::Up || kind == Kind::Down) && !m_box.combo) continue;
            const QString& a = m_box.alphabet;
            if (kind == Kind::Type) s.text = a.at(int(m_random.bounded(int(a.size()))));
            if (kind == Kind::InputMethod) s.text = randomText(1 + int(m_random.bounded(3)));
            if (kind == Kind::Clipboard) s.text = clipboardText();
            if (kind == Kind::DoubleClick) {
                // Far from the last one: a second click there would be a
                // triple click, whose timer neither box can be trusted with.
                s.at = int(m_random.bounded(int(m_ours.line->text().size()) + 1));
                if (m_n - m_lastDoubleClick < 4 || std::abs(s.at - m_lastDoubleClickAt) < 4) continue;
                m_lastDoubleClick = m_n;
                m_lastDoubleClickAt = s.at;
            }
            return s;
        }
    }

    QString randomText(int length) {
        QString out;
        for (int i = 0; i < length; ++i) out += m_box.alphabet.at(int(m_random.bounded(int(m_box.alphabet.size()))));
        return out;
    }

    // A small set: a product name's end, one longer than the limit, a few
    // characters, one the box may refuse.
    QString clipboardText() {
        const int longer = m_box.limit > 0 ? m_box.limit + 7 : 70;
        switch (m_random.bounded(6)) {
        case 0: return QStringLiteral(" PREVENTER XL");
        case 1: return QString(longer, QLatin1Char('W'));
        case 2: return QStringLiteral("A|B");
        default: return randomText(1 + int(m_random.bounded(4)));
        }
    }

    // Whether the step changes the plain box's text, tried on a copy of it;
    // the copy's text is kept for the rule.
    bool changesText(const Step& s, const QString& typed) {
        switch (s.kind) {
        case Kind::Type:
        case Kind::InputMethod:
        case Kind::Backspace:
        case Kind::Delete:
        case Kind::Cut:
        case Kind::Paste:
        case Kind::ShiftInsert: break;
        case Kind::MenuPaste: {
            const State was = m_plain.state();
            m_probe.take(was);
            m_probe.line->paste();
            m_probeText = m_probe.line->text();
            return m_probeText != was.text;
        }
        default: return false;
        }
        const State was = m_plain.state();
        m_probe.take(was);
        if (s.kind == Kind::Cut) {
            m_probe.line->del();
        } else {
            apply(m_probe, s, typed);
        }
        m_probeText = m_probe.line->text();
        return m_probeText != was.text;
    }

    // Ours holds a paste longer than its limit: a key is stopped, and one
    // undo takes the paste back; both boxes then go on from there, without
    // an undo history (the plain box could never hold the paste).
    bool pastedBeyondLimit(const State& before, const State& whole) {
        ++m_report.wholePastes;
        for (const QChar c : m_box.alphabet) {
            const QString typed = m_box.keyTypes ? m_box.keyTypes(c) : QString(c);
            if (typed.isEmpty() || m_box.refusable.contains(c) || (m_box.rule && !m_box.rule(typed))) continue;
            typeText(m_ours.keys, QString(c));
            QCoreApplication::processEvents();
            if (m_ours.line->text() != whole.text) return fail(QStringLiteral("a key passed the limit"), whole);
            break;
        }
        QTest::keyClick(m_ours.keys, Qt::Key_Z, Qt::ControlModifier);
        if (m_ours.line->text() != before.text)
            return fail(QStringLiteral("one undo did not take back the paste"), before);
        m_ours.take(before);
        m_plain.take(before);
        if (m_ours.combo) m_plain.combo->setCurrentIndex(m_ours.combo->currentIndex());
        return compare(QStringLiteral("after a paste beyond the limit"));
    }

    int told() const { return m_box.told ? m_box.told() : 0; }

    // Whether the rule refuses the change tried on the copy: a text it
    // takes is taken; a text it refused before the change (a paste goes in
    // whole) takes a change whose own characters it allows, the characters
    // between what the texts share at their start and at their end.
    // A text the box held before (since the last reset) comes back by undo
    // or redo, and is never refused again.
    bool refusedByRule(const QString& before) const {
        const QString& after = m_probeText;
        if (m_box.rule(after) || m_held.contains(after)) return false;
        if (m_box.rule(before)) return true;
        const qsizetype common = std::min(before.size(), after.size());
        qsizetype first = 0;
        while (first < common && before[first] == after[first]) ++first;
        qsizetype tail = 0;
        while (tail < common - first && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
        return !m_box.rule(after.mid(first, after.size() - tail - first));
    }

    bool compare(const QString& when) {
        const State ours = m_ours.state();
        const State plain = m_plain.state();
        if (ours != plain) return fail(QStringLiteral("ours and the plain box differ ") + when, plain);
        m_held.insert(plain.text);
        const bool sound = ours.cursor >= 0 && ours.cursor <= ours.text.size() &&
                           (ours.selectionLength == 0 || ours.selectionStart >= 0);
        if (!sound) {
            // QLineEdit's redo of a deleted selection leaves its selection
            // at a place before the text: any box of Qt's does, ours and the
            // plain one alike, and what either does next is not to be
            // compared. Both go on from the text with no history.
            ++m_report.qtUnsound;
            State reset = ours;
            reset.cursor = 0;
            reset.selectionLength = 0;
            m_ours.take(reset);
            m_plain.take(reset);
        }
        return true;
    }

    bool fail(const QString& what, const State& expected = State()) {
        m_failed = true;
        QString message = QStringLiteral("%1: %2 at step %3 (seed %4; ZIDIVO_TYPING_SEED=%4 replays it)\n")
                              .arg(m_box.name, what)
                              .arg(m_n)
                              .arg(m_seed);
        message += QStringLiteral("  ours:     ") + m_ours.state().describe() + u'\n';
        if (!expected.text.isNull() || expected.cursor)
            message += QStringLiteral("  expected: ") + expected.describe() + u'\n';
        message += QStringLiteral("  last steps: ") + QStringList(m_history.begin(), m_history.end()).join(u", ");
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        return false;
    }

    const TypedBox& m_box;
    quint32 m_seed;
    QRandomGenerator m_random;
    Side m_ours;
    Side m_plain;
    Side m_probe;
    QString m_probeText;
    QSet<QString> m_held;
    std::unique_ptr<QWidget> m_window;
    std::deque<QString> m_history;
    TypingReport m_report;
    int m_n = 0;
    int m_lastDoubleClick = -100;
    int m_lastDoubleClickAt = -100;
    bool m_failed = false;
};

} // namespace

TypingReport runTyping(const TypedBox& box, quint32 seed, int steps) {
    bool replay = false;
    const quint32 given = qEnvironmentVariable("ZIDIVO_TYPING_SEED").toUInt(&replay);
    if (replay) seed = given;
    const QString clipboard = QGuiApplication::clipboard()->text();
    Run run(box, seed);
    if (run.start()) {
        for (int n = 1; n <= steps; ++n) {
            if (!run.step(n)) break;
        }
    }
    TypingReport report = run.report();
    report.steps = steps;
    QGuiApplication::clipboard()->setText(clipboard);
    return report;
}

int typingSteps(int offscreen) {
    return QGuiApplication::platformName() == QLatin1String("offscreen") ? offscreen : std::max(offscreen / 4, 50);
}

} // namespace TestSupport
