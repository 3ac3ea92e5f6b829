/*
 * Holds a fixed list of names with accented and capitalised letters from several alphabets,
 * typographic punctuation, the euro sign and no-break spaces. It encodes any text into bytes by
 * hand: Windows-1252 through a 32-entry table for bytes 0x80 to 0x9F, and UTF-8 and UTF-16 in
 * either byte order, these with or without a byte order mark. written() picks the encoder for a
 * Writing, writings() lists every Writing for loops, and nameOf() labels one. Only the
 * Windows-1252 path can fail, giving no value for a character outside the code page, so a caller
 * must skip that pairing.
 */
#pragma once
// Names a business in the United States meets, as people write them, and
// the test's own ways of writing them into a file's bytes: Windows-1252 by
// the code page's table written out here, UTF-8 and UTF-16 by their
// definitions. What a reader should give back is the name as it stands
// here, never what the program's own decoder makes of the bytes.
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace NameCorpus {

// Spanish, Portuguese, French, German, Nordic, Polish, Czech and Vietnamese
// names, in capitals and as written, with typographic apostrophes and
// quotes, the euro sign, ß and no-break spaces (as a paste leaves them).
inline const QStringList& names() {
    using namespace Qt::StringLiterals;
    // Built once on the first call as a function-local static, whose initialisation C++ makes
    // thread-safe, and handed out by reference. Each language keeps its names together, with
    // capitalised forms beside mixed-case ones. Many Polish, Czech and Vietnamese letters are
    // outside Windows-1252, so for those names windows1252() gives no value.
    static const QStringList all = {
        // Spanish
        u"José Muñoz"_s,
        u"María Peña"_s,
        u"Concepción Núñez"_s,
        u"Ramón Ibáñez"_s,
        u"Begoña Zúñiga"_s,
        u"Íñigo Güemes"_s,
        u"Agustín Cañete"_s,
        u"Sofía Ordóñez"_s,
        u"Jesús Álvarez"_s,
        u"Lucía Gómez"_s,
        u"Andrés Pérez"_s,
        u"Ángela Martínez"_s,
        u"Óscar Sánchez"_s,
        u"Raúl Domínguez"_s,
        u"Inés Fernández"_s,
        u"Nicolás Hernández"_s,
        u"Adrián Rodríguez"_s,
        u"Mónica Jiménez"_s,
        u"Félix Muñiz"_s,
        u"Pilar Sáenz"_s,
        u"ESTEBAN PEÑA"_s,
        u"NÚÑEZ Y CÍA."_s,
        u"PEÑALOSA"_s,
        u"CAÑADA"_s,
        u"Iñaki Etxebarría"_s,
        u"Guillermo Aragüés"_s,
        u"Belén Cortés"_s,
        u"Víctor Ruíz"_s,
        u"Dolores Bermúdez"_s,
        u"Mª Ángeles Vázquez"_s,
        u"JOSÉ MUÑOZ"_s,
        u"MARÍA DEL PILAR"_s,
        // Portuguese
        u"João Gonçalves"_s,
        u"Conceição Magalhães"_s,
        u"Sebastião Simões"_s,
        u"Estêvão Brandão"_s,
        u"Luís Conceição"_s,
        u"Antônio Araújo"_s,
        u"Inês Guimarães"_s,
        u"Gonçalo Pinhão"_s,
        u"Vitória Leitão"_s,
        u"Júlia Falcão"_s,
        u"Tomé Brasão"_s,
        u"SÃO JOÃO"_s,
        u"IRMÃ MARIA"_s,
        u"AÇORES"_s,
        u"CORAÇÃO"_s,
        u"Irmã Lúcia"_s,
        u"Simão Loução"_s,
        u"Ângelo Romão"_s,
        u"Lígia Sá"_s,
        u"Glória Évora"_s,
        u"Mário Leão"_s,
        u"Assunção Galvão"_s,
        u"PÃO DE AÇÚCAR"_s,
        u"CONCEIÇÃO"_s,
        u"ESTÊVÃO"_s,
        // French
        u"François Lefèvre"_s,
        u"Hélène Côté"_s,
        u"Jérôme Bérubé"_s,
        u"Noël Gagné"_s,
        u"Élise Lévesque"_s,
        u"Chloé Ménard"_s,
        u"Zoé Dubé"_s,
        u"Benoît Lévêque"_s,
        u"Gaël Hébert"_s,
        u"Cécile Thériault"_s,
        u"Anaïs Boucher"_s,
        u"Loïc Pâquet"_s,
        u"Maëlle Dufresne"_s,
        u"Stéphane Cloutier"_s,
        u"Josée Bélanger"_s,
        u"Aimée Laflèche"_s,
        u"Raphaël Giroux"_s,
        u"Françoise Crête"_s,
        u"Joël Lemaître"_s,
        u"Geneviève Séguin"_s,
        u"CÔTÉ & FILS"_s,
        u"L’ÉPINE"_s,
        u"D’ARCY"_s,
        u"Œuvres Côté"_s,
        u"Cœur Vert"_s,
        u"FRANÇOIS LEFÈVRE"_s,
        u"HÉLÈNE"_s,
        // German
        u"Jürgen Müller"_s,
        u"Jörg Schäfer"_s,
        u"Günther Weiß"_s,
        u"Björn Köhler"_s,
        u"Größer Gartenbau"_s,
        u"Heinz Bößler"_s,
        u"Käthe Schröder"_s,
        u"Uwe Hübner"_s,
        u"Sören Krämer"_s,
        u"Fritz Grün"_s,
        u"Jürg Fäh"_s,
        u"Gößweinstein"_s,
        u"Öztürk"_s,
        u"Ülker"_s,
        u"Müßig"_s,
        u"Lößnitz"_s,
        u"MÜLLER GMBH"_s,
        u"GRÜN & SÖHNE"_s,
        u"Straßburger"_s,
        u"Weißenbach"_s,
        u"Nöth"_s,
        u"Jäger"_s,
        u"JÖRG"_s,
        u"DÜRER"_s,
        u"Dürr Rasen"_s,
        // Nordic
        u"Åsa Ström"_s,
        u"Øystein Ødegård"_s,
        u"Søren Kjær"_s,
        u"Ærø"_s,
        u"Björk Guðmundsdóttir"_s,
        u"Jón Þórsson"_s,
        u"Bodø"_s,
        u"Håkon Løvås"_s,
        u"Tromsø"_s,
        u"Åke Öberg"_s,
        u"Märta Ångström"_s,
        u"Ólafur Ragnarsson"_s,
        u"Þórunn Ásgeirsdóttir"_s,
        u"Sigurður Jónsson"_s,
        u"Ægir Sæmundsson"_s,
        u"Dagný Hörn"_s,
        u"Linnéa Sjöström"_s,
        u"Göran Lindström"_s,
        u"Nils Ørsted"_s,
        u"ÅSTRÖM"_s,
        u"SKÅNE"_s,
        u"FÆRØ"_s,
        u"KØBENHAVN"_s,
        u"Eiríkur Björnsson"_s,
        u"ÅSA STRÖM"_s,
        // Polish
        u"Łukasz Wałęsa"_s,
        u"Małgorzata Kowalczyk"_s,
        u"Józef Piłsudski"_s,
        u"Wojciech Szczęsny"_s,
        u"Paweł Żółć"_s,
        u"Agnieszka Włodarczyk"_s,
        u"Michał Kuźniar"_s,
        u"Zbigniew Łoś"_s,
        u"Bożena Jaśkowiak"_s,
        u"Jędrzej Śniadecki"_s,
        u"Stanisław Zięba"_s,
        u"Dorota Ćwiek"_s,
        u"Krzysztof Bąk"_s,
        u"Elżbieta Nowak"_s,
        u"Tomasz Mączyński"_s,
        u"ŁÓDŹ"_s,
        u"GDAŃSK"_s,
        u"KRAKÓW"_s,
        u"ŻYWIEC"_s,
        u"Wrocław"_s,
        u"Poznań"_s,
        u"Białystok"_s,
        u"Rzeszów"_s,
        u"Łęczna"_s,
        u"ŁUKASZ"_s,
        // Czech
        u"Antonín Dvořák"_s,
        u"Jiří Novák"_s,
        u"Petr Čech"_s,
        u"Václav Havel"_s,
        u"Božena Němcová"_s,
        u"Tomáš Řezníček"_s,
        u"Zdeněk Šťastný"_s,
        u"Kateřina Šimková"_s,
        u"Přemysl Otakar"_s,
        u"Jaroslav Hašek"_s,
        u"Ludmila Černá"_s,
        u"Radek Štěpánek"_s,
        u"Věra Čáslavská"_s,
        u"Ondřej Žák"_s,
        u"Eliška Krásová"_s,
        u"Miloš Forman"_s,
        u"Lubomír Ďurica"_s,
        u"Jan Kůra"_s,
        u"Pavel Nedvěd"_s,
        u"ČESKÉ BUDĚJOVICE"_s,
        u"PLZEŇ"_s,
        u"ŠKODA"_s,
        u"ÚSTÍ"_s,
        u"Děčín"_s,
        u"Šárka Žáková"_s,
        // Vietnamese
        u"Nguyễn Văn An"_s,
        u"Trần Thị Bích"_s,
        u"Lê Hoàng Nam"_s,
        u"Phạm Minh Đức"_s,
        u"Hoàng Thị Hương"_s,
        u"Huỳnh Tấn Phát"_s,
        u"Phan Bội Châu"_s,
        u"Vũ Đình Khánh"_s,
        u"Võ Nguyên Giáp"_s,
        u"Đặng Thùy Trâm"_s,
        u"Bùi Thị Xuân"_s,
        u"Đỗ Mười"_s,
        u"Hồ Xuân Hương"_s,
        u"Ngô Bảo Châu"_s,
        u"Dương Văn Minh"_s,
        u"Lý Thường Kiệt"_s,
        u"Trương Vĩnh Ký"_s,
        u"NGUYỄN"_s,
        u"TRẦN"_s,
        u"ĐẶNG"_s,
        u"Quách Tuấn"_s,
        u"Mạc Đĩnh Chi"_s,
        u"Lương Thế Vinh"_s,
        u"Tô Hoài"_s,
        u"LÊ VĂN THỊNH"_s,
        // Punctuation, signs and blanks of typeset and pasted text
        u"O’Brien Lawn"_s,
        u"D’Angelo & Sons"_s,
        u"“Green” Lawn Care"_s,
        u"Lawn Care € Plus"_s,
        u"Weißer Rasen"_s,
        u"Café\u00A0Crème"_s,
        u"IRMÃ\u00A0MARIA"_s,
        u"JOSÉ’S PEST"_s,
        u"CAFÉ’S"_s,
        u"MUÑOZ’S"_s,
        u"Peña\u00A0Verde"_s,
        u"‘Best’ Weeds"_s,
        u"Pest – Free"_s,
        u"Pest — Control"_s,
        u"Smith…"_s,
        u"5 € OFF"_s,
        u"Müller™"_s,
        u"Señor • Green"_s,
        u"Œuf Frères"_s,
        u"Ÿvonne Ÿ"_s,
        u"Zoë Daniël"_s,
        u"Chloë"_s,
        u"¿Qué Pasa?"_s,
        u"AMANHÃ”"_s,
        u"ÅSA’S\u00A0FARM"_s,
        u"STRASSE STRAßE"_s,
        u"„Grün“ GmbH"_s,
        u"Fußweg € 5"_s,
        u"N° 5 Ltd"_s,
        u"Ørsted’s"_s,
    };
    return all;
}

// ---- the test's own encoders --------------------------------------------

// Windows-1252 from 0x80 to 0x9F, as the code page's table has it.
inline char16_t cp1252High(int i) {
    // Index i stands for byte 0x80 + i, so the caller must keep i from 0 to 31; the array has
    // exactly 32 entries and no bounds check.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return high[i];
}

// The name in Windows-1252, none where it holds a character the code page
// lacks.
inline std::optional<QByteArray> windows1252(const QString& text) {
    // Each UTF-16 unit of the text yields one byte or ends the conversion with no value. An empty
    // text gives an empty array, which is a value, not none.
    QByteArray out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Below 0x80 and from 0xA0 to 0xFF, Windows-1252 and Unicode share their codes, so the
        // unit is the byte: é, U+00E9, becomes 0xE9.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        // Any other unit, including each half of a surrogate pair, is looked up in the 32-entry
        // table, and the loop stops at the first match.
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i)
            if (cp1252High(i) == c) found = i;
        if (found < 0) return std::nullopt;
        // A match at index i is written as byte 0x80 + i, the inverse of cp1252High.
        out += char(0x80 + found);
    }
    return out;
}

// toUcs4() joins surrogate pairs into one code point, so a character above U+FFFF becomes a single
// four-byte sequence. The lead byte holds the high bits and each following byte six more behind
// the bits 10. For é, 233, the bytes are 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9; for €, U+20AC,
// they are E2 82 AC.
inline QByteArray utf8(const QString& text) {
    QByteArray out;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // From U+0800 to U+FFFF three bytes: four bits in the lead byte, then six and six.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Writes each UTF-16 code unit as two bytes, so a surrogate pair stays two units; bigEndian puts
// the high byte first. For é, 0x00E9, the bytes are E9 00 little-endian and 00 E9 big-endian. No
// byte order mark is added here.
inline QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const char high = char(c >> 8), low = char(c & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// The ways a file of these names is written.
enum class Writing { Windows1252, Utf8, Utf8Marked, Utf16Le, Utf16LeMarked, Utf16Be, Utf16BeMarked };

// Gives the readable label of a writing for test messages. The empty string after the switch is
// reached only for a value outside the enum.
inline QString nameOf(Writing w) {
    switch (w) {
    case Writing::Windows1252: return QStringLiteral("Windows-1252");
    case Writing::Utf8: return QStringLiteral("UTF-8");
    case Writing::Utf8Marked: return QStringLiteral("UTF-8 with its mark");
    case Writing::Utf16Le: return QStringLiteral("UTF-16 LE");
    case Writing::Utf16LeMarked: return QStringLiteral("UTF-16 LE with its mark");
    case Writing::Utf16Be: return QStringLiteral("UTF-16 BE");
    case Writing::Utf16BeMarked: return QStringLiteral("UTF-16 BE with its mark");
    }
    return QString();
}

// Rests on the declaration order of Writing: every UTF-16 member follows Utf16Le, so a member
// added after them would count as UTF-16.
inline bool isUtf16(Writing w) { return w >= Writing::Utf16Le; }

// A whole file's text (its lines ended by CR LF) so written; none for
// Windows-1252 when a character of it is not in the code page.
inline std::optional<QByteArray> written(const QString& text, Writing w) {
    // The marked writings put the byte order mark before the body: three bytes for UTF-8, and two
    // for UTF-16 in the same byte order as the body. Only Windows-1252 can give no value. The text
    // is encoded exactly as given, so its line ends must already be CR LF.
    switch (w) {
    case Writing::Windows1252: return windows1252(text);
    case Writing::Utf8: return utf8(text);
    case Writing::Utf8Marked: return "\xEF\xBB\xBF" + utf8(text);
    case Writing::Utf16Le: return utf16(text, false);
    case Writing::Utf16LeMarked: return QByteArray("\xFF\xFE") + utf16(text, false);
    case Writing::Utf16Be: return utf16(text, true);
    case Writing::Utf16BeMarked: return QByteArray("\xFE\xFF") + utf16(text, true);
    }
    return std::nullopt;
}

// Every member of Writing in declaration order, built once, so a test can try each writing of the
// same file.
inline const QList<Writing>& writings() {
    static const QList<Writing> all = {Writing::Windows1252,  Writing::Utf8,          Writing::Utf8Marked,
                                       Writing::Utf16Le,      Writing::Utf16LeMarked, Writing::Utf16Be,
                                       Writing::Utf16BeMarked};
    return all;
}

// Upper case as a report form keeps its records: a character changes only
// where its upper case is one character of the code page.
inline QString upperInCodePage(const QString& text) {
    // Upper-cases each UTF-16 unit on its own and keeps the result only where it is one unit that
    // windows1252() can encode. é becomes É. ß stays as it is, since its upper case is the two
    // letters SS. A letter whose capital lies outside the code page also stays as it was.
    QString out = text;
    for (QChar& ch : out) {
        const QString up = QString(ch).toUpper();
        if (up.size() == 1 && windows1252(up)) ch = up.front();
    }
    return out;
}

} // namespace NameCorpus
