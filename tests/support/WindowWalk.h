#pragma once
// The checks every window of the system passes where a test opens it: a
// screen reader hears a name for each of its controls, and every text of its
// labels, buttons and frames fits at the window's first size in the wider
// font that stands in for Arial on a machine without it.
//
// UiScript walks each modal window it shows (before the window's first
// activation runs); a test walks a modeless window itself with walkWindow.
#include "AccessibleEvents.h"

#include <QAccessible>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace TestSupport {

// The stand-in for Arial: every test that drives windows runs with it as the
// application font, set before the application object exists, and windows
// asking for Arial get it, not Arial's metric twins (Liberation Sans and the
// others the program asks for where Arial is missing): laid out in a wider
// font than users get, a text that a layout cuts shows.
QFont standInFont();

// Windows made while one lives get Arial's metric twins where they ask for
// Arial, as the program's users do (twins true: the test fails when none is
// installed), or the stand-in; the stand-in comes back when it ends.
class ArialFont {
public:
    explicit ArialFont(bool twins);
    ~ArialFont();
    ArialFont(const ArialFont&) = delete;
    ArialFont& operator=(const ArialFont&) = delete;
    // What a window asking for Arial gets.
    QString family() const;
};

// True when font lays text out in Arial's widths (Arial itself or one of its
// metric twins, whatever its name): the advances of a sample of letters
// match Arial's design.
bool hasArialMetrics(QFont font);

// The rows of a window test that runs in both fonts: a column "twins" (for
// ArialFont), rows "Arial's metric twin" and "wider stand-in".
void addArialFontRows();

// What a screen reader calls the control ("" for nothing).
QString accessibleName(QWidget* control);
// What a screen reader reads as the control's description.
QString accessibleDescription(QWidget* control);

// The interactive controls of window (those that take the focus) that have
// no accessible name (also a part of one, such as a list's inner area, that
// the focus can land on), a list that is announced by its value (a combo box's
// name is its current text), or a name another control of the same kind in
// the window has too; and the controls and empty labels heard by the title
// of the frame around them. Each entry reads "objectName (Class): why".
QStringList unnamedControls(QWidget& window);

// The visible labels, buttons, check boxes, option buttons and frame titles
// of window whose text is wider or taller than the room they have, each as
// "objectName (Class): \"text\" needs WxH, has WxH".
QStringList cutTexts(QWidget& window);

// The Alt keys that more than one thing of window answers to: its visible
// buttons, check boxes and option buttons, labels that have a buddy, frame
// titles and the menus of its menu bar. Two of them on one key make the first
// press only move the focus, so neither acts at once. Each entry reads
// "Alt+V: cmdValidate (QPushButton) \"&Validate File\", menu \"&Validate\"".
QStringList mnemonicClashes(QWidget& window);

// The things of window a key could reach at once but none does: its visible
// buttons, check boxes and option buttons and the menus of its menu bar,
// without an Alt key although a letter or digit of their caption is free in
// the window (no other button, label of a box, frame title or menu takes
// it); and each menu item of the menu bar without one although its menu has
// a letter of its caption free. A button captioned
// "OK" or "Cancel" answers Enter or Esc instead. Each entry reads
// "cmdPrint (QPushButton) \"Print\": no Alt key, P R I N T free".
QStringList missingAltKeys(QWidget& window);

// What a screen reader meets in window's lists and grids without a word: a
// cell (of the first rows) that has no accessible name, and a checkable item
// that is not heard as checkable, checked or clear. The answers for a list's
// cells are made afresh (Qt keeps them up to date only while a screen reader
// listens): pointers to them taken before the walk are gone after it. Each
// entry reads
// "lstFiles (QListWidget): cell 2,1: ...".
QStringList unheardCells(QWidget& window);

// The checks above, and that the window lies inside its screen
// (outsideScreen in TestSupport.h); each finding fails the running test (the
// walk goes on, so one run names every finding).
void walkWindow(QWidget& window);

// Every control the focus reaches from the focused one by pressing Tab
// (forward) or Shift+Tab, in order, until it comes back to where it started,
// at most presses presses. Tab inside a grid moves through its cells: the
// grid is listed once, however many presses it takes. The last entry is the
// control the focus came back to (the first), or the one where it stuck.
QList<QWidget*> tabCycle(QWidget& window, bool forward, int presses = 400);

// The enabled, visible controls of window that take the focus by Tab.
QList<QWidget*> tabStops(QWidget& window);

// The Tab stops of window (see tabStops) that cycle never reached, by object
// name. A group of option buttons that exclude each other is one stop, as
// Tab treats it (the arrow keys move inside it): reaching one reaches all.
QStringList unreachedStops(QWidget& window, const QList<QWidget*>& cycle);

// A cycle as a readable path: "txtPermitNumber > optSalesType(0) > ...".
QString pathOf(const QList<QWidget*>& cycle);

} // namespace TestSupport
