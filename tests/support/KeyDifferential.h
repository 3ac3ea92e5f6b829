#pragma once
// A differential test of a text box of ours: the box, in its real window,
// and a plain QLineEdit (or editable QComboBox) with the same typing limit
// beside it are given the same seeded random keys, clicks and pastes. After
// every step both hold the same text, cursor and selection, and can undo and
// redo alike; where ours refused a change with a word to the user, it is as
// if the key had not been pressed, and the plain box is not given it.
//
//   TestSupport::TypedBox box;
//   box.name = "txtPhone";
//   box.line = phone;       // holding text, its cursor inside it, focused
//   box.limit = 50;
//   box.told = [&ui] { return int(ui.boxes().size()); };
//   const TestSupport::TypingReport report = TestSupport::runTyping(box, seed, 3000);
//
// A failure names the box, the seed and the last steps; the environment
// variable ZIDIVO_TYPING_SEED replays one seed.
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace TestSupport {

struct TypedBox {
    QString name;
    // Ours: the text box, and the editable combo box it belongs to if any
    // (then the keys go to the combo box, which has the focus).
    QLineEdit* line = nullptr;
    QComboBox* combo = nullptr;
    // Its typing limit; 0 for none.
    int limit = 0;
    // The characters typed, and those of them ours may refuse with a word.
    QString alphabet = QStringLiteral("ABC xyz019-/.|,\"\u00e9\u03a9");
    QString refusable = QStringLiteral("|\",\u03a9\t");
    // What a typed character types in ours (a key filter's rewrite, "" when
    // it drops the key); by default the character itself.
    std::function<QString(QChar)> keyTypes;
    // The box's rule for what is typed, as a plain box with a validator
    // holds it: false for a text the box refuses, without a word. Empty: any.
    std::function<bool(const QString&)> rule;
    // Pastes go in whole whatever the rule says of them (checked later).
    bool pastesPastRule = false;
    // Whether the box has a context menu.
    bool contextMenu = true;
    // How many messages ours has given so far.
    std::function<int()> told;
};

struct TypingReport {
    int steps = 0;
    int toldRefusals = 0; // steps ours refused with a word
    int ruleRefusals = 0; // steps the rule refused
    int wholePastes = 0;  // pastes beyond the limit, held whole
    int limitStops = 0;   // characters the limit stopped
    int undoneAlike = 0;  // undo or redo steps that changed the text
    int qtUnsound = 0;    // states Qt's own box left unsound (both reset)
};

// Runs steps random steps (seeded; ZIDIVO_TYPING_SEED overrides seed) on
// box. The box must hold the focus; it may have an undo history, which is
// dropped first. On the first divergence the current test fails (QTest) and
// the report so far is returned.
TypingReport runTyping(const TypedBox& box, quint32 seed, int steps);

// Fewer steps where the windows are real (an X server), as many offscreen.
int typingSteps(int offscreen);

} // namespace TestSupport
