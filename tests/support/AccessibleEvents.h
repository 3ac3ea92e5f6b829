#pragma once
// What a screen reader hears of the windows: the events the program sends to
// the desktop's accessibility bus, heard there as a screen reader hears them
// (the bus's registry is told which events are wanted, and they arrive on a
// connection of the test's own), and the bus's answers about the objects
// they name. Nothing hooks into Qt, whose bridge to the bus is what is tried.
//
// The bus is there when the test runs under scripts/with-a11y-bus.sh on an X
// server: the CTest variant NAME_a11y of a test that zidivo_add_test
// registers with A11Y. Elsewhere (Qt's offscreen platform, a bare X server)
// nothing is heard: live() is false, and a test reads the interfaces' own
// answers instead. Under the script, a test that cannot hear the bus fails.
#include <QAccessible>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QLineEdit;

namespace TestSupport {

class AccessibleEvents {
public:
    struct Event {
        // The object it is about, as the bus names it, and its interface in
        // this program (null when that is gone).
        QString path;
        QAccessibleInterface* about = nullptr;
        // Focus, NameChanged, DescriptionChanged, ValueChanged, StateChanged,
        // TextInserted or TextRemoved; InvalidEvent for anything else.
        QAccessible::Event type = QAccessible::InvalidEvent;
        // The bus's own words: the signal, and the state or property named
        // ("StateChanged", "checked").
        QString signal;
        QString detail;
        // A state change: the state, and whether it was set or cleared.
        QAccessible::State changed;
        bool on = false;
        // The text inserted or removed.
        QVariant value;
    };

    // Hears from now on.
    AccessibleEvents();
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    // Whether the windows' events are heard.
    bool live();
    // Every event heard since this began or since clear(), in order, up to
    // the last one the program sent before the call.
    QList<Event> all();
    // Those about one interface (a cell, a control), of one kind.
    QList<Event> about(QAccessibleInterface* face, QAccessible::Event type);
    void clear();

    // The object the last focus event heard named ("" for none).
    QString focused();
    // What the bus answers about an object, as a screen reader asks it once
    // an event names it: its name, description and role ("table cell").
    QString name(const QString& path);
    QString description(const QString& path);
    QString role(const QString& path);
    // The bus's name for an interface of this program.
    static QString pathOf(QAccessibleInterface* face);

private:
    // Waits until what the program sent so far has arrived.
    bool catchUp();
    std::unique_ptr<QLineEdit> m_mark;
    qsizetype m_from = 0;
};

// With a screen reader listening, Qt's bridge holds each key the user presses
// until the bus's registry answers that no screen reader took it, and only
// then passes it on to the window: waits until the keys pressed so far have
// arrived. At once where nothing holds them.
void letKeysArrive();

} // namespace TestSupport
