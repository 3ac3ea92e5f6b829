/*
 * Gives a QListWidget marked by MakeTickList its own screen-reader answers. A factory builds
 * TickListAccessible for such a list; it acts as a one-column table and hands out one TickListItem
 * per row. Each cell is made on first request, registered with QAccessible and kept in a hash by
 * row. A cell keeps only the list and its row number, so name, state and the toggle action follow
 * whatever item sits at that row when asked. A key filter lets Up, Down, Home and End land on
 * every row.
 */
#include "Vezedad/ui/Ui.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>

#include <algorithm>

// A list whose items carry tick boxes, as a screen reader hears it. Qt's own
// answer for such an item leaves out what the desktop's bridge would need:
// the bridge drops "checkable", and an item the list shows greyed is not
// said to be disabled. These interfaces answer for the list and its items
// from the items themselves, at the moment they are asked.

namespace Vezedad::Ui {

QString TickBoxName(const QString& label, bool ticked) {
    // Only the unticked state is spoken in the name; the ticked one rides on the checked state.
    // With label "Sound", ticked gives "Sound" and unticked gives "Sound, not ticked".
    return ticked ? label : label + QStringLiteral(", not ticked");
}

QString TickBoxDescription() { return QStringLiteral("Tick box"); }

namespace {

// Dynamic property set by MakeTickList; the factory builds the custom interface only for a list
// where it reads true.
const char* const kTickList = "zidivoTickList";

// An item counts as a tick box only when its CheckStateRole holds a value at all; an item never
// given a check state stays a plain list item.
bool isTickBox(const QListWidgetItem* item) { return item && item->data(Qt::CheckStateRole).isValid(); }

class TickListItem : public QAccessibleInterface,
                     public QAccessibleTableCellInterface,
                     public QAccessibleActionInterface {
public:
    // The cell holds a guarded list pointer and a row, not the item. It keeps answering after
    // items are inserted or removed; when the row is past the end or the list is gone, isValid
    // turns false and the answers are empty.
    TickListItem(QListWidget* list, int row) : m_list(list), m_row(row) {}

    bool isValid() const override { return item() != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        const QListWidgetItem* it = item();
        if (!it) return {};
        if (t == QAccessible::Name) {
            const QString own = it->data(Qt::AccessibleTextRole).toString();
            const QString label = own.isEmpty() ? it->text() : own;
            // The name comes from AccessibleTextRole when set, else the display text; only tick
            // boxes get the tick suffix.
            return isTickBox(it) ? TickBoxName(label, it->checkState() == Qt::Checked) : label;
        }
        if (t == QAccessible::Description) {
            const QString own = it->data(Qt::AccessibleDescriptionRole).toString();
            if (!isTickBox(it)) return own;
            // An own description "Needs restart" on a tick box gives "Tick box. Needs restart"; on
            // a plain item it comes back unchanged.
            return own.isEmpty() ? TickBoxDescription() : TickBoxDescription() + QStringLiteral(". ") + own;
        }
        return {};
    }

    QRect rect() const override {
        const QListWidgetItem* it = item();
        if (!it) return {};
        // visualItemRect is in viewport coordinates, so its corner is mapped to the screen. item()
        // being non-null means m_list is still alive here.
        const QRect local = m_list->visualItemRect(it);
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        const QListWidgetItem* it = item();
        if (!it) return st;
        // An item scrolled outside the viewport is the only case reported invisible.
        if (!m_list->viewport()->rect().intersects(m_list->visualItemRect(it))) st.invisible = true;
        st.selected = it->isSelected();
        st.focused = m_list->currentItem() == it;
        // Every item is reached by the arrow keys, a greyed one too.
        st.focusable = true;
        st.selectable = (it->flags() & Qt::ItemIsSelectable) != 0;
        // Disabled follows ItemIsEnabled alone, so a greyed item is said to be disabled while
        // still focusable.
        st.disabled = !(it->flags() & Qt::ItemIsEnabled);
        if (isTickBox(it)) {
            st.checkable = true;
            st.checked = it->checkState() == Qt::Checked;
        }
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return item() && item()->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: a tick box the user may tick toggles.
    QStringList actionNames() const override {
        const QListWidgetItem* it = item();
        // A null item fails isTickBox first, so flags() is never read on null. Greyed or
        // non-user-checkable tick boxes offer no action.
        if (!isTickBox(it) || !(it->flags() & Qt::ItemIsEnabled) || !(it->flags() & Qt::ItemIsUserCheckable)) return {};
        return {toggleAction()};
    }
    void doAction(const QString& name) override {
        // Rechecking through actionNames leaves a greyed item, or a row gone since, untouched, and
        // guarantees item() is non-null below. A partially checked item becomes Checked.
        if (name != toggleAction() || actionNames().isEmpty()) return;
        QListWidgetItem* it = item();
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QListWidgetItem* item() const { return m_list && m_row < m_list->count() ? m_list->item(m_row) : nullptr; }

    // QPointer turns null when the list is destroyed; every caller reaches it through item(),
    // which checks.
    QPointer<QListWidget> m_list;
    int m_row;
};

class TickListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TickListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~TickListAccessible() override {
        // Each cell cellAt registered is deleted with the list's interface, so none outlives it.
        for (QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override { return cellAt(index, 0); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only cells already handed out are in the hash; the key found is the row, which is also
        // the child index.
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The coordinates are on the screen and are mapped into the viewport before hit-testing.
        const QListWidgetItem* it = list()->itemAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return it ? cellAt(list()->row(it), 0) : nullptr;
    }

    // QAccessibleTableInterface: one column, a row per item. Each row's
    // answer is made once and kept while the list lives: it reads the item
    // at its row whenever it is asked.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Only column 0 and rows within the current count give a cell.
        if (column != 0 || row < 0 || row >= list()->count()) return nullptr;
        const auto found = m_items.constFind(row);
        // The same interface, and so the same id, is returned for a row each time it is asked.
        if (found != m_items.cend()) return QAccessible::accessibleInterface(found.value());
        auto* cell = new TickListItem(list(), row);
        // Registering puts the cell in QAccessible's cache and gives the id kept here. The hash is
        // mutable because cellAt is const.
        m_items.insert(row, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int selectedCellCount() const override { return int(list()->selectedItems().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows()) cells.append(cellAt(row, 0));
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return list()->count(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QListWidgetItem* it : list()->selectedItems()) rows.append(list()->row(it));
        // selectedItems does not come in row order. Items picked at rows 4 then 1 give [1, 4].
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return list()->item(row) && list()->item(row)->isSelected(); }
    bool selectRow(int row) override {
        QListWidgetItem* it = list()->item(row);
        // Selecting needs the row to exist and be selectable; unselectRow needs only the row to
        // exist.
        if (!it || !(it->flags() & Qt::ItemIsSelectable)) return false;
        it->setSelected(true);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        QListWidgetItem* it = list()->item(row);
        if (!it) return false;
        it->setSelected(false);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Rows answer for whatever item is at their row: nothing to renew.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // object() is the list given to the constructor, so the cast holds.
    QListWidget* list() const { return static_cast<QListWidget*>(object()); }
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* tickListFactory(const QString& className, QObject* object) {
    // Qt asks factories with each class name up the object's hierarchy, so a QListWidget subclass
    // also arrives under this name. Returning null leaves the list to other factories or Qt's own
    // interface.
    if (className != QLatin1String("QListWidget") || !object->property(kTickList).toBool()) return nullptr;
    return new TickListAccessible(static_cast<QListWidget*>(object));
}

// The arrow keys, Home and End step onto every row, a greyed one too, so
// that the user hears what it is and why it cannot be ticked. Qt's own steps
// pass over such a row.
class StepOntoEveryRow : public QObject {
public:
    // The filter is the list's child and goes with it.
    explicit StepOntoEveryRow(QListWidget* list) : QObject(list), m_list(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_list || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier but the keypad one, such as Shift, is left to Qt so extended selection
        // still works. An empty list is left alone too.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || m_list->count() == 0) return false;
        const int current = m_list->currentRow();
        int row = current;
        switch (key->key()) {
        // With no current row (-1), Up and Down both go to row 0. Ends are clamped: with 5 rows,
        // Down at row 4 stays at 4.
        case Qt::Key_Up: row = current < 0 ? 0 : std::max(0, current - 1); break;
        case Qt::Key_Down: row = current < 0 ? 0 : std::min(m_list->count() - 1, current + 1); break;
        case Qt::Key_Home: row = 0; break;
        case Qt::Key_End: row = m_list->count() - 1; break;
        default: return false;
        }
        // The key is consumed even when the row stays the same, so Qt's own step, which skips
        // greyed rows, never runs.
        if (row != current) {
            m_list->setCurrentRow(row);
            m_list->scrollToItem(m_list->item(row));
        }
        return true;
    }

private:
    QListWidget* m_list;
};

} // namespace

void MakeTickList(QListWidget& list) {
    // The static runs the install once, on the first call.
    static const bool installed = (QAccessible::installFactory(&tickListFactory), true);
    Q_UNUSED(installed);
    // A second call returns early so the filter is not installed twice.
    if (list.property(kTickList).toBool()) return;
    list.setProperty(kTickList, true);
    list.installEventFilter(new StepOntoEveryRow(&list));
    // An answer made before is Qt's own: it goes.
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
        face && !dynamic_cast<TickListAccessible*>(face)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
}

} // namespace Vezedad::Ui
