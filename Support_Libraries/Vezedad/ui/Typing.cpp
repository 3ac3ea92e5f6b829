#include "Vezedad/ui/Ui.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace Vezedad::Ui {

namespace {

// The box's own limit, where nothing reaches it.
constexpr int kOutOfReach = std::numeric_limits<int>::max();
// QLineEdit's own limit when nobody set one.
constexpr int kUnset = 32767;
const char* const kGuard = "zidivoTypingGuard";

// Whether QLineEdit takes a key that no shortcut of its own claims as text to
// insert: its own rule, so that the limit stops what the box would type.
bool typesText(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    if (key.modifiers() == Qt::ControlModifier || key.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Watches one box (and the editable combo box that owns it, which hands the
// keys it is given to the box without passing them through the box's own
// filters): stops the keys that would pass the limit and refuses, before the
// box sees it, what the box's validator refuses.
class TypingGuard : public QObject {
public:
    explicit TypingGuard(QLineEdit& box) : QObject(&box), m_box(box) {}

    int limit = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_box.isReadOnly()) return false;
        switch (event->type()) {
        case QEvent::KeyPress: return keyPress(*watched, *static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod: inputMethod(*static_cast<QInputMethodEvent*>(event)); return false;
        case QEvent::ContextMenu: return watched == &m_box && contextMenu(*static_cast<QContextMenuEvent*>(event));
        case QEvent::MouseButtonRelease: {
            // The X selection, pasted by the middle button where it was pressed.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (watched != &m_box || mouse->button() != Qt::MiddleButton ||
                !QGuiApplication::clipboard()->supportsSelection())
                return false;
            const int at = m_box.cursorPosition();
            return !takes(at, at, QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (watched != &m_box || !drop->mimeData()->hasText()) return false;
            const int at = m_box.cursorPositionAt(drop->position().toPoint());
            if (takes(at, at, drop->mimeData()->text())) return false;
            drop->ignore();
            return true;
        }
        default: return false;
        }
    }

private:
    // What typing replaces: the selection, or nothing at the cursor.
    std::pair<int, int> replaced() const {
        if (!m_box.hasSelectedText()) return {m_box.cursorPosition(), m_box.cursorPosition()};
        const int start = m_box.selectionStart();
        return {start, start + int(m_box.selectedText().size())};
    }

    // How many characters may be typed once removed characters are gone.
    qsizetype room(qsizetype removed) const {
        if (limit <= 0) return std::numeric_limits<qsizetype>::max();
        return limit - (m_box.text().size() - removed);
    }

    // Whether the box's validator takes the text with [from, to) replaced by
    // inserted; a validator that refuses has told the user why.
    bool takes(int from, int to, const QString& inserted) const {
        const QValidator* rule = m_box.validator();
        if (!rule) return true;
        QString after = m_box.text();
        after.replace(from, to - from, inserted);
        int pos = from + int(inserted.size());
        return rule->validate(after, pos) != QValidator::Invalid;
    }

    bool keyPress(QObject& target, QKeyEvent& key) {
        if (key.matches(QKeySequence::Paste)) {
            const bool selection =
                key.key() == Qt::Key_Insert && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
            const QString clip =
                QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
            if (clip.isEmpty() && !m_box.hasSelectedText()) return false;
            const auto [from, to] = replaced();
            if (takes(from, to, clip)) return false;
            key.accept();
            return true;
        }
        if (!typesText(key)) {
            if (!deletes(key) || keepsAfter(key)) return false;
            key.accept();
            return true;
        }
        const auto [from, to] = replaced();
        const qsizetype fits = room(to - from);
        QString typed = key.text();
        if (typed.size() <= fits) {
            if (takes(from, to, typed)) return false;
            key.accept();
            return true;
        }
        // As QLineEdit's own limit: what fits goes in, the rest is dropped.
        // A text already longer than the limit takes no more.
        key.accept();
        if (fits <= 0) return true;
        typed.truncate(fits);
        if (!takes(from, to, typed)) return true;
        QKeyEvent shorter(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                          key.nativeModifiers(), typed, key.isAutoRepeat(), quint16(key.count()));
        QCoreApplication::sendEvent(&target, &shorter);
        return true;
    }

    // Whether a key that types nothing may still change the text.
    bool deletes(const QKeyEvent& key) const {
        return m_box.validator() &&
               (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete || key.matches(QKeySequence::Cut) ||
                key.matches(QKeySequence::DeleteEndOfLine) || key.matches(QKeySequence::DeleteCompleteLine));
    }

    // Whether the box's validator takes what such a key leaves. The keys
    // that copy what they delete are worked out here, so that nothing
    // reaches the clipboard before the box has taken the change; the others
    // are tried on a copy of the box, whose own rules say what they delete.
    bool keepsAfter(const QKeyEvent& key) {
        const auto [from, to] = replaced();
        if (key.matches(QKeySequence::Cut)) return from == to || takes(from, to, QString());
        if (key.matches(QKeySequence::DeleteEndOfLine)) return takes(from, int(m_box.text().size()), QString());
        if (key.matches(QKeySequence::DeleteCompleteLine)) return takes(0, int(m_box.text().size()), QString());
        if (!m_scratch) {
            m_scratch = std::make_unique<QLineEdit>();
            m_scratch->setMaxLength(kOutOfReach);
        }
        m_scratch->setText(m_box.text());
        if (from == to)
            m_scratch->setCursorPosition(from);
        else if (m_box.cursorPosition() == from)
            m_scratch->setSelection(to, from - to);
        else
            m_scratch->setSelection(from, to - from);
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), quint16(key.count()));
        QCoreApplication::sendEvent(m_scratch.get(), &copy);
        const QString after = m_scratch->text();
        if (after == m_box.text()) return true;
        int pos = m_scratch->cursorPosition();
        QString checked = after;
        return m_box.validator()->validate(checked, pos) != QValidator::Invalid;
    }

    void inputMethod(QInputMethodEvent& event) {
        QString commit = event.commitString();
        if (commit.isEmpty()) return;
        // The selection goes first, then the characters the input method
        // replaces around the cursor.
        auto [from, to] = replaced();
        const int start = std::clamp(from + event.replacementStart(), 0, int(m_box.text().size()) - (to - from));
        const int replacedLength = event.replacementLength();
        const qsizetype fits = room((to - from) + replacedLength);
        if (commit.size() > fits) commit.truncate(std::max<qsizetype>(fits, 0));
        QString after = m_box.text();
        after.remove(from, to - from);
        after.remove(start, replacedLength);
        after.insert(start, commit);
        const QValidator* rule = m_box.validator();
        int pos = start + int(commit.size());
        if (rule && rule->validate(after, pos) == QValidator::Invalid) commit.clear();
        if (commit != event.commitString())
            event.setCommitString(commit, commit.isEmpty() ? 0 : event.replacementStart(),
                                  commit.isEmpty() ? 0 : replacedLength);
    }

    // The box's own menu, its Paste refused as the paste keys are.
    bool contextMenu(const QContextMenuEvent& event) {
        if (!m_box.validator()) return false;
        QPointer<TypingGuard> guard = this;
        PopUpContextMenu(m_box, event.globalPos(), [guard] {
            if (!guard) return;
            const QString clip = QGuiApplication::clipboard()->text();
            const auto [from, to] = guard->replaced();
            if (guard->takes(from, to, clip)) guard->m_box.paste();
        });
        return true;
    }

    QLineEdit& m_box;
    std::unique_ptr<QLineEdit> m_scratch;
};

TypingGuard* guardOf(const QLineEdit& box) { return static_cast<TypingGuard*>(box.property(kGuard).value<QObject*>()); }

TypingGuard& guarded(QLineEdit& box) {
    if (TypingGuard* guard = guardOf(box)) return *guard;
    auto* guard = new TypingGuard(box);
    box.setProperty(kGuard, QVariant::fromValue(static_cast<QObject*>(guard)));
    // A limit set before is the typing limit from now on.
    guard->limit = box.maxLength() == kUnset ? 0 : box.maxLength();
    box.setMaxLength(kOutOfReach);
    box.installEventFilter(guard);
    if (auto* combo = qobject_cast<QComboBox*>(box.parentWidget()); combo && combo->lineEdit() == &box)
        combo->installEventFilter(guard);
    return *guard;
}

// Ends the box's current undo step, as a paste does before and after its
// text: only a move of the cursor ends one from outside the box, so the
// cursor is moved and put back, selection and all. An empty box is cleared,
// which changes nothing but the step.
void endUndoStep(QLineEdit& box) {
    const int length = int(box.text().size());
    if (length == 0) {
        box.clear();
        return;
    }
    const int cursor = box.cursorPosition();
    const int start = box.selectionStart();
    const int selected = int(box.selectedText().size());
    box.setCursorPosition(cursor > 0 ? cursor - 1 : cursor + 1);
    if (selected == 0)
        box.setCursorPosition(cursor);
    else if (cursor == start)
        box.setSelection(start + selected, -selected);
    else
        box.setSelection(start, selected);
}

} // namespace

void PopUpContextMenu(QLineEdit& box, const QPoint& globalPos, std::function<void()> paste) {
    QMenu* menu = box.createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        // Named so where Qt names its actions; its caption elsewhere.
        if (action->objectName() != QLatin1String("edit-paste") && !action->text().startsWith(QLatin1String("&Paste")))
            continue;
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered, menu, std::move(paste));
        break;
    }
    menu->popup(globalPos);
}

void SetTypingLimit(QLineEdit& box, int limit) { guarded(box).limit = std::max(limit, 0); }

int TypingLimit(const QLineEdit& box) {
    if (const TypingGuard* guard = guardOf(box)) return guard->limit;
    return box.maxLength() == kUnset ? 0 : box.maxLength();
}

void InsertWhole(QLineEdit& box, const QString& text) {
    guarded(box);
    if (text.isEmpty() && !box.hasSelectedText()) return;
    endUndoStep(box);
    const QValidator* rule = box.validator();
    box.setValidator(nullptr);
    box.insert(text);
    box.setValidator(rule);
    endUndoStep(box);
}

void ShowWhole(QLineEdit& box, const QString& text) {
    guarded(box);
    if (box.text() != text) box.setText(text);
}

} // namespace Vezedad::Ui
