#pragma once
// The replies of the filing service as the client reads them, without the
// network: the first byte of an input chooses the HTTP status, the rest is
// the body.
#include "fuzz_common.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void replyOracleFails(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "reply oracle: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// The status an input's first byte chooses: mostly the expected one.
inline int statusOf(uint8_t first, int expected) {
    static const int others[] = {200, 201, 202, 204, 301, 307, 400, 404, 500, 503};
    return (first & 0x3) != 0 ? expected : others[(first >> 2) % 10];
}

inline QByteArray bodyOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}

// The value of a text written in decimal digits alone (blanks around it
// allowed, as the client's own reading does), or -1: an oracle's own
// reading, not the client's.
inline qint64 digitsValue(const QString& text) {
    QString t = text.trimmed();
    while (t.size() > 1 && t.startsWith(u'0')) t.remove(0, 1);
    if (t.isEmpty() || t.size() > 18) return -1;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return -1;
    return t.toLongLong();
}
