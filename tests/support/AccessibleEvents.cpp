#include "AccessibleEvents.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace TestSupport {

namespace {

const QString kObjects = QStringLiteral("/org/a11y/atspi/accessible/");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// The text of the marks a test sends itself to know that what the program
// sent before has arrived: the bus keeps the order of one sender's messages.
const QString kMark = QStringLiteral("zidivo: heard up to ");
constexpr int kPatienceMs = 20000;

// Set by scripts/with-a11y-bus.sh: a test that cannot hear the bus fails.
bool busExpected() { return qEnvironmentVariableIsSet("ZIDIVO_A11Y_BUS"); }

QAccessible::State stateNamed(const QString& name) {
    QAccessible::State state;
    if (name == u"checked") state.checked = true;
    if (name == u"focused") state.focused = true;
    if (name == u"selected") state.selected = true;
    if (name == u"active") state.active = true;
    if (name == u"enabled" || name == u"sensitive") state.disabled = true;
    if (name == u"showing") state.invisible = true;
    return state;
}

// The test's ear on the bus, for as long as the program runs: a connection
// of its own, for which the registry is asked for every object, focus and
// window event, as a screen reader asks when it starts.
class Ear : public QObject {
    Q_OBJECT

public:
    static Ear& get() {
        static Ear* const ear = new Ear; // lives as long as the program
        return *ear;
    }

    QDBusConnection bus{QString()};
    QString trouble; // why nothing can be heard
    QString program; // the program's name on the bus
    QList<AccessibleEvents::Event> events;
    quint64 marksSent = 0;
    quint64 markBack = 0;
    QString markPath; // where the last mark came from

    // A question to the program on the bus, answered while the test's
    // events are processed (the program answers on this thread).
    QDBusMessage ask(const QString& path, const QString& interface, const QString& member, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(program, path, interface, member);
        call.setArguments(args);
        QDBusPendingCall pending = bus.asyncCall(call, kPatienceMs);
        const QDeadlineTimer deadline(kPatienceMs + 1000);
        while (!pending.isFinished() && !deadline.hasExpired()) QTest::qWait(5);
        return pending.reply();
    }

public slots:
    void heard(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        const QString word = args.value(0).toString();
        const QVariant data = args.size() > 3 ? qvariant_cast<QDBusVariant>(args.at(3)).variant() : QVariant();
        const QString signal = message.member();
        if (signal == u"TextChanged" && word == u"insert" && data.toString().startsWith(kMark)) {
            markBack = std::max(markBack, data.toString().mid(kMark.size()).toULongLong());
            markPath = message.path();
            program = message.service();
            return;
        }
        AccessibleEvents::Event event;
        event.path = message.path();
        event.signal = signal;
        event.detail = word;
        if (message.interface().endsWith(QLatin1String(".Focus"))) {
            event.type = QAccessible::Focus;
        } else if (signal == u"StateChanged") {
            event.type = QAccessible::StateChanged;
            event.changed = stateNamed(word);
            event.on = args.value(1).toInt() != 0;
        } else if (signal == u"PropertyChange") {
            if (word == u"accessible-name") event.type = QAccessible::NameChanged;
            if (word == u"accessible-description") event.type = QAccessible::DescriptionChanged;
            if (word == u"accessible-value") event.type = QAccessible::ValueChanged;
        } else if (signal == u"TextChanged") {
            event.type = word == u"insert" ? QAccessible::TextInserted : QAccessible::TextRemoved;
            event.value = data;
        }
        events << event;
    }

private:
    Ear() {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            trouble = QStringLiteral("no session bus: ") + session.lastError().message();
            return;
        }
        const QDBusMessage reply =
            session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        const QString address = reply.arguments().value(0).toString();
        if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) {
            trouble = QStringLiteral("the session bus names no accessibility bus: ") + reply.errorMessage();
            return;
        }
        bus = QDBusConnection::connectToBus(address, QStringLiteral("zidivo-screen-reader"));
        if (!bus.isConnected()) {
            trouble = QStringLiteral("the accessibility bus cannot be reached: ") + bus.lastError().message();
            return;
        }
        for (const char* kind : {"Object", "Focus", "Window"})
            bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.") + QLatin1String(kind), QString(),
                        this, SLOT(heard(QDBusMessage)));
        for (const char* kind : {"object:", "focus:", "window:"}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            call << QString::fromLatin1(kind);
            const QDBusMessage answer = bus.call(call);
            if (answer.type() != QDBusMessage::ReplyMessage) {
                trouble = QStringLiteral("the registry refused to pass on events: ") + answer.errorMessage();
                bus = QDBusConnection(QString());
                return;
            }
        }
    }
};

bool cannotHear(const QString& why) {
    if (busExpected())
        QTest::qFail(qPrintable(QStringLiteral("A screen reader would hear nothing: ") + why), __FILE__, __LINE__);
    return false;
}

} // namespace

AccessibleEvents::AccessibleEvents() {
    if (catchUp()) m_from = Ear::get().events.size();
}

AccessibleEvents::~AccessibleEvents() = default;

bool AccessibleEvents::catchUp() {
    if (!busExpected() && !QAccessible::isActive()) return false;
    Ear& ear = Ear::get();
    if (!ear.bus.isConnected()) return cannotHear(ear.trouble);
    if (!m_mark) m_mark = std::make_unique<QLineEdit>();
    // What the program does once it is back in its event loop comes first,
    // as it does for a screen reader.
    QCoreApplication::processEvents();
    const quint64 mark = ++ear.marksSent;
    const QString text = kMark + QString::number(mark);
    const bool started = ear.markBack > 0;
    const QDeadlineTimer deadline(kPatienceMs);
    QDeadlineTimer again(0);
    while (ear.markBack < mark) {
        if (deadline.hasExpired())
            return cannotHear(QStringLiteral("what the program sent did not come back over the bus (Qt's "
                                             "accessibility is %1)")
                                  .arg(QAccessible::isActive() ? QStringLiteral("active") : QStringLiteral("off")));
        // The program's bridge to the bus starts, and learns that someone
        // listens, a moment after the program: until the first mark comes
        // back, it is sent again.
        if (again.hasExpired()) {
            QAccessibleTextInsertEvent sent(m_mark.get(), 0, text);
            QAccessible::updateAccessibility(&sent);
            again.setRemainingTime(started ? kPatienceMs : 200);
        }
        QTest::qWait(5);
    }
    if (ear.markPath != pathOf(QAccessible::queryAccessibleInterface(m_mark.get())))
        return cannotHear(QStringLiteral("the bus names objects otherwise than pathOf: ") + ear.markPath);
    return true;
}

bool AccessibleEvents::live() { return catchUp(); }

QList<AccessibleEvents::Event> AccessibleEvents::all() {
    if (!catchUp()) return {};
    QList<Event> events = Ear::get().events.mid(m_from);
    // Asked afresh: an object may have gone since.
    for (Event& event : events) {
        bool known = false;
        const QAccessible::Id id = event.path.startsWith(kObjects) ? event.path.mid(kObjects.size()).toUInt(&known) : 0;
        event.about = known ? QAccessible::accessibleInterface(id) : nullptr;
    }
    return events;
}

QList<AccessibleEvents::Event> AccessibleEvents::about(QAccessibleInterface* face, QAccessible::Event type) {
    const QString path = pathOf(face);
    QList<Event> out;
    for (const Event& event : all())
        if (event.path == path && event.type == type) out << event;
    return out;
}

void AccessibleEvents::clear() {
    if (catchUp()) m_from = Ear::get().events.size();
}

QString AccessibleEvents::focused() {
    if (!catchUp()) return QString();
    const QList<Event>& events = Ear::get().events;
    for (auto event = events.crbegin(); event != events.crend(); ++event)
        if (event->type == QAccessible::Focus) return event->path;
    return QString();
}

namespace {

QString property(const QString& path, const QString& name) {
    const QDBusMessage answer = Ear::get().ask(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"), {kAccessible, name});
    return qvariant_cast<QDBusVariant>(answer.arguments().value(0)).variant().toString();
}

} // namespace

QString AccessibleEvents::name(const QString& path) {
    return catchUp() ? property(path, QStringLiteral("Name")) : QString();
}

QString AccessibleEvents::description(const QString& path) {
    return catchUp() ? property(path, QStringLiteral("Description")) : QString();
}

QString AccessibleEvents::role(const QString& path) {
    if (!catchUp()) return QString();
    return Ear::get().ask(path, kAccessible, QStringLiteral("GetRoleName"), {}).arguments().value(0).toString();
}

void letKeysArrive() {
    // The bridge passes the keys on in the order they were pressed: once a
    // last key pressed on a widget of its own has arrived, all have.
    QWidget mark;
    struct Arrival : QObject {
        bool arrived = false;
        bool eventFilter(QObject*, QEvent* event) override {
            arrived = arrived || event->type() == QEvent::KeyPress;
            return false;
        }
    } arrival;
    mark.installEventFilter(&arrival);
    QTest::keyPress(&mark, Qt::Key_F35);
    const QDeadlineTimer deadline(kPatienceMs);
    while (!arrival.arrived && !deadline.hasExpired()) QTest::qWait(2);
    if (!arrival.arrived) QTest::qFail("The keys pressed never arrived", __FILE__, __LINE__);
}

QString AccessibleEvents::pathOf(QAccessibleInterface* face) {
    return face ? kObjects + QString::number(QAccessible::uniqueId(face)) : QString();
}

} // namespace TestSupport

#include "AccessibleEvents.moc"
