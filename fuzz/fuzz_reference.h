#pragma once
// What an input's bytes mean, said without the program's own decoders: the
// code page's table written out here, and UTF-8 as Qt's decoder reads it.
// The targets compare the text a read gives with this, so that a reader that
// is wrong the same way every time (a byte read as another character, a line
// taken for the other encoding) is found, which its own round trip never
// shows.
#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace FuzzReference {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined stand
// for the control characters of the same number, as the files keep them.
inline char16_t cp1252(unsigned char b) {
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b);
}

inline QString windows1252(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) text += QChar(cp1252(static_cast<unsigned char>(c)));
    return text;
}

inline bool inWindows1252(char32_t c) {
    for (int b = 0; b < 256; ++b)
        if (cp1252(static_cast<unsigned char>(b)) == c) return true;
    return false;
}

// UTF-8 as Qt reads it (a mark inside the text is a character like any
// other), none where it finds a byte outside a well-made
// sequence.
inline std::optional<QString> utf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The rule of the encodings, told in its own words: a line of well-made
// UTF-8 is UTF-8 unless it holds a character nobody writes (a control or
// format character, one not assigned or private, and of two bytes one that
// is neither in Windows-1252 nor a letter of the names a business meets);
// one whose every sequence is two bytes that Windows-1252 reads as a capital
// and typographic punctuation or a no-break space could be either.
enum class Kind { Ascii, NotUtf8, Unlikely, Paired, Utf8 };

inline Kind kindOf(QByteArrayView bytes) {
    bool high = false;
    for (char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (!high) return Kind::Ascii;
    const std::optional<QString> text = utf8(bytes);
    if (!text) return Kind::NotUtf8;
    static const QByteArray afterCapital("\x82\x84\x85\x8B\x91\x92\x93\x94\x95\x96\x97\x99\x9B\xA0");
    bool strong = false;
    for (const char32_t c : text->toUcs4()) {
        if (c < 0x80) continue;
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned: return Kind::Unlikely;
        default: break;
        }
        if (c >= 0x800) {
            strong = true;
            continue;
        }
        const bool letter = (c >= 0x100 && c <= 0x17F) || c == 0x1A0 || c == 0x1A1 || c == 0x1AF || c == 0x1B0 ||
                            (c >= 0x218 && c <= 0x21B) || (c >= 0x300 && c <= 0x36F) || (c >= 0x386 && c <= 0x3CE) ||
                            (c >= 0x400 && c <= 0x45F);
        if (!inWindows1252(c) && !letter) return Kind::Unlikely;
        if (!afterCapital.contains(char(0x80 | (c & 0x3F)))) strong = true;
    }
    return strong ? Kind::Utf8 : Kind::Paired;
}

// How the lines a reader keeps read, given their kinds: a mark says UTF-8;
// without one a line only Windows-1252 reads makes the file Windows-1252,
// where lines that could be either are Windows-1252 too.
struct Decision {
    bool marked = false;
    bool windows = false;
    void add(Kind kind) { windows = windows || kind == Kind::NotUtf8 || kind == Kind::Unlikely; }
    bool readsUtf8(Kind kind) const {
        switch (kind) {
        case Kind::Ascii:
        case Kind::NotUtf8: return false;
        case Kind::Unlikely: return marked;
        case Kind::Paired: return marked || !windows;
        case Kind::Utf8: return true;
        }
        return false;
    }
    QString text(QByteArrayView bytes) const { return readsUtf8(kindOf(bytes)) ? *utf8(bytes) : windows1252(bytes); }
};

// The lines of a file's bytes by the one line-end rule (CR LF, LF, a lone
// CR), the marks of UTF-8 before line 1 dropped; marked tells whether there
// were any.
inline QList<QByteArray> lines(QByteArrayView bytes, bool* marked = nullptr) {
    qsizetype at = 0;
    while (bytes.sliced(at).startsWith("\xEF\xBB\xBF")) at += 3;
    if (marked) *marked = at > 0;
    QList<QByteArray> result;
    QByteArray line;
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == '\r' || c == '\n') {
            result << line;
            line.clear();
            if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty()) result << line;
    return result;
}

inline QByteArray withoutQuotes(QByteArray bytes) {
    bytes.removeIf([](char c) { return c == '"'; });
    return bytes;
}

} // namespace FuzzReference
