#pragma once
// The program as a filer starts it: the Control Center of the running
// program, and the filer's identity typed into it box by box.
#include "standalone_entry/forms/FormTest.h"

#include "ZozedizIZ/shell/Controller.h"
#include "ZozedizIZ/shell/Globals.h"
#include "ZozedizIZ/shell/frmController.h"

#include <QLineEdit>
#include <QList>
#include <QTest>
#include <utility>

namespace ProgramFiler {

// The filer as the Control Center takes it, box by box: every form may be
// opened, and the window closed without a question.
inline const QList<std::pair<const char*, QString>> kIdentity{
    {"txtBusinessName", QStringLiteral("GREEN LAWN CO")},
    {"txtBusRegNum", QStringLiteral("12345")},
    {"txtPermitNumber", QStringLiteral("R12345")},
    {"txtCertId", QStringLiteral("C1234567")},
    {"txtApplName", QStringLiteral("AL ROE")},
    {"txtContact", QStringLiteral("JO ROE")},
    {"txtPhone", QStringLiteral("518-555-0100")},
    {"txtEmail", QStringLiteral("jo@example.com")},
};

inline ZozedizIZ::frmController& controlCenter() { return *ZozedizIZ::Globals::Controller(1)->Form(); }

inline void typeIdentity() {
    for (const auto& [name, value] : kIdentity) {
        auto* box = FormTest::child<QLineEdit>(controlCenter(), QLatin1String(name));
        QVERIFY(box);
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, value);
        // Leaving the box checks and keeps the value.
        QTest::keyClick(box, Qt::Key_Tab);
        // The check runs once the key is handled, as in the event loop.
        QCoreApplication::processEvents();
        QVERIFY2(!box->hasFocus(), name);
    }
}

} // namespace ProgramFiler
