#pragma once
// Every fuzz run keeps its settings and report folders in a private
// temporary folder and works on a fixed report year.
#include "Isolation.h"

#include "Vezedad/foundation/Globals.h"
#include "Vezedad/foundation/ZelReport.h"

#include <QFileInfo>
#include <QTemporaryDir>

inline void fuzzSetUp() {
    static QTemporaryDir sandbox;
    Isolation::isolate(sandbox.path());
    Vezedad::Globals::ZelReport().setAllowPersistence(false);
    Vezedad::Globals::ZelReport().ChangeReportYear(2024);
}

// A target that saves a file at every input keeps its sandbox in memory
// where the system has room there: a save's syncs then cost nothing, and
// the disk is spared millions of them. Called before fuzzSetUp.
inline void fuzzInMemory() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable()) qputenv("TMPDIR", "/dev/shm");
}
