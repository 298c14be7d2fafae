// Decoding names that are not UTF-8. The tables hold real names as their
// bytes in each encoding, written as escapes so that no tool can alter them.
#include <gtest/gtest.h>

#include <string>

#include "engine/EncodingModel.h"
#include "engine/LegacyEncoding.h"
#include "engine/Utf8.h"

namespace {

using LegacyEncoding::Choice;
using LegacyEncoding::Encoding;
using LegacyEncoding::Repair;

struct RealName {
  const char* bytes;
  Encoding encoding;
  const char* utf8;
};

// clang-format off
const RealName kRealNames[] = {
      {"\x83" "e\x83X\x83g.txt", Encoding::CP932, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"},  // テスト.txt
      {"\x89\xEF\x8B" "c\x8E\x91\x97\xBF.xlsx", Encoding::CP932, "\xE4\xBC\x9A\xE8\xAD\xB0\xE8\xB3\x87\xE6\x96\x99.xlsx"},  // 会議資料.xlsx
      {"\xC3\xBD\xC4.txt", Encoding::CP932, "\xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84.txt"},  // ﾃｽﾄ.txt
      {"\x8E\xCA\x90^_2003\x94N.jpg", Encoding::CP932, "\xE5\x86\x99\xE7\x9C\x9F_2003\xE5\xB9\xB4.jpg"},  // 写真_2003年.jpg
      {"\x90V\x82\xB5\x82\xA2\x83t\x83H\x83\x8B\x83_", Encoding::CP932, "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"},  // 新しいフォルダ
      {"\x8C\xA9\x90\xCF\x8F\x91\x81i\x91\xE6" "2\x94\xC5\x81j.doc", Encoding::CP932, "\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8\xEF\xBC\x88\xE7\xAC\xAC" "2\xE7\x89\x88\xEF\xBC\x89.doc"},  // 見積書（第2版）.doc
      {"\x83\x5C\x83t\x83g\x95\x5C.txt", Encoding::CP932, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8.txt"},  // ソフト表.txt
      {"\x95\xF1\x8D\x90\x8F\x91.pdf", Encoding::CP932, "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.pdf"},  // 報告書.pdf
      // Long half-width names: EUC-JP reads them as kanji no word writes.
      {"\xDB\xB0\xB6\xD9\xA5\xCE\xBD\xC4.html", Encoding::CP932, "\xEF\xBE\x9B\xEF\xBD\xB0\xEF\xBD\xB6\xEF\xBE\x99\xEF\xBD\xA5\xEF\xBE\x8E\xEF\xBD\xBD\xEF\xBE\x84.html"},  // ﾛｰｶﾙ･ﾎｽﾄ.html
      {"\xCC\xA7\xB2\xD9.txt", Encoding::CP932, "\xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99.txt"},  // ﾌｧｲﾙ.txt
      // Two kanji no word writes together (筑粟) are what EUC-JP makes of it.
      {"\xC3\xDE\xB0\xC0.csv", Encoding::CP932, "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x80.csv"},  // ﾃﾞｰﾀ.csv
      {"\xCA\xDE\xAF\xB8\xB1\xAF\xCC\xDF.zip", Encoding::CP932, "\xEF\xBE\x8A\xEF\xBE\x9E\xEF\xBD\xAF\xEF\xBD\xB8\xEF\xBD\xB1\xEF\xBD\xAF\xEF\xBE\x8C\xEF\xBE\x9F.zip"},  // ﾊﾞｯｸｱｯﾌﾟ.zip
      {"\xA5\xC6\xA5\xB9\xA5\xC8.txt", Encoding::EucJp, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"},  // テスト.txt
      {"\xB2\xF1\xB5\xC4\xBB\xF1\xCE\xC1.xlsx", Encoding::EucJp, "\xE4\xBC\x9A\xE8\xAD\xB0\xE8\xB3\x87\xE6\x96\x99.xlsx"},  // 会議資料.xlsx
      {"\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA.txt", Encoding::EucJp, "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A.txt"},  // あいうえお.txt
      {"\xB5\xC4\xBB\xF6\xCF\xBF_2005.doc", Encoding::EucJp, "\xE8\xAD\xB0\xE4\xBA\x8B\xE9\x8C\xB2_2005.doc"},  // 議事録_2005.doc
      {"\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xD5\xA5\xA1\xA5\xA4\xA5\xEB\xCC\xBE.txt", Encoding::EucJp, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D.txt"},  // 日本語のファイル名.txt
      // Also valid CP932, as four half-width kana: kanji win over a plain run.
      {"\xBC\xCC\xBF\xBF.jpg", Encoding::EucJp, "\xE5\x86\x99\xE7\x9C\x9F.jpg"},  // 写真.jpg
      {"\xBF\xB7\xA4\xB7\xA4\xA4\xA5\xD5\xA5\xA9\xA5\xEB\xA5\xC0", Encoding::EucJp, "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"},  // 新しいフォルダ
      {"Caf\xE9.txt", Encoding::CP1252, "Caf\xC3\xA9.txt"},  // Café.txt
      {"Cr\xE8me br\xFBl\xE9" "e.txt", Encoding::CP1252, "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e.txt"},  // Crème brûlée.txt
      {"Gr\xF6\xDF" "e.pdf", Encoding::CP1252, "Gr\xC3\xB6\xC3\x9F" "e.pdf"},  // Größe.pdf
      {"\xC5ngstr\xF6m.txt", Encoding::CP1252, "\xC3\x85ngstr\xC3\xB6m.txt"},  // Ångström.txt
      {"na\xEFve.doc", Encoding::CP1252, "na\xC3\xAFve.doc"},  // naïve.doc
      {"R\xE9sum\xE9 \x96 2004.doc", Encoding::CP1252, "R\xC3\xA9sum\xC3\xA9 \xE2\x80\x93 2004.doc"},  // Résumé – 2004.doc
      {"Fran\xE7" "ais.txt", Encoding::CP1252, "Fran\xC3\xA7" "ais.txt"},  // Français.txt
      {"\x8Cuvres compl\xE8tes.txt", Encoding::CP1252, "\xC5\x92uvres compl\xC3\xA8tes.txt"},  // Œuvres complètes.txt
      {"M\xFCller.doc", Encoding::CP1252, "M\xC3\xBCller.doc"},  // Müller.doc
      {"Se\xF1or.txt", Encoding::CP1252, "Se\xC3\xB1or.txt"},  // Señor.txt
      // Words in capitals, short words and a lone letter beside Latin words,
      // which the others' tables read about as well letter by letter.
      {"\xD2\xC0\xCA\xC6\xC5.jpg", Encoding::CP1251, "\xD0\xA2\xD0\x90\xD0\x9A\xD0\x96\xD0\x95.jpg"},  // ТАКЖЕ.jpg
      {"\xF4\xE1\xEB\xF6\xE5.jpg", Encoding::Koi8R, "\xD0\xA2\xD0\x90\xD0\x9A\xD0\x96\xD0\x95.jpg"},  // ТАКЖЕ.jpg
      {"\xC2\xD0\xC5\xCC\xC5\xCD\xC8.docx", Encoding::CP1251, "\xD0\x92\xD0\xA0\xD0\x95\xD0\x9C\xD0\x95\xD0\x9D\xD0\x98.docx"},  // ВРЕМЕНИ.docx
      {"\xEF\xFB\xE9\xE2\xEB\xE9.txt", Encoding::Koi8R, "\xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9A\xD0\x98.txt"},  // ОШИБКИ.txt
      {"\xED\xE5.doc", Encoding::CP1251, "\xD0\xBD\xD0\xB5.doc"},  // не.doc
      {"\xCE\xCF.docx", Encoding::Koi8R, "\xD0\xBD\xD0\xBE.docx"},  // но.docx
      // Small letters that the other table reads as capitals of no word (ОПНЕТ).
      {"\xCE\xCF\xCD\xC5\xD2.txt", Encoding::Koi8R, "\xD0\xBD\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80.txt"},  // номер.txt
      {"\xCC\xC5\xD7\xC5\xC5.html", Encoding::Koi8R, "\xD0\xBB\xD0\xB5\xD0\xB2\xD0\xB5\xD0\xB5.html"},  // левее.html
      {"\xE0 jour.csv", Encoding::CP1252, "\xC3\xA0 jour.csv"},  // à jour.csv
      {"est \xE0.docx", Encoding::CP1252, "est \xC3\xA0.docx"},  // est à.docx
      {"\x95\x5C.txt", Encoding::CP932, "\xE8\xA1\xA8.txt"},  // 表.txt
      // A lone letter that the other tables make a rare letter or a symbol.
      {"\xA8.txt", Encoding::CP866, "\xD0\xB8.txt"},  // и.txt
      // The hard cases: short EUC-JP kanji words, CP932 whose second byte is
      // "\\", French words starting with é, German ä and ß, Russian in all
      // three Cyrillic encodings.
      {"\xC9\xF0\xC0\xEE.txt", Encoding::EucJp, "\xE6\xAD\xA6\xE5\xB7\x9D.txt"},  // 武川.txt
      {"\xC2\xE8" "2.docx", Encoding::EucJp, "\xE7\xAC\xAC" "2.docx"},  // 第2.docx
      {"\x8C\xF6\x8Eg\x8A\xD9", Encoding::CP932, "\xE5\x85\xAC\xE4\xBD\xBF\xE9\xA4\xA8"},  // 公使館
      {"\xB8\xF8\xBB\xC8\xB4\xDB", Encoding::EucJp, "\xE5\x85\xAC\xE4\xBD\xBF\xE9\xA4\xA8"},  // 公使館
      {"\x95\x5C\x8E\xA6\x90\xDD\x92\xE8.txt", Encoding::CP932, "\xE8\xA1\xA8\xE7\xA4\xBA\xE8\xA8\xAD\xE5\xAE\x9A.txt"},  // 表示設定.txt
      {"\x83\x5C\x83t\x83g\x95\x5C.txt", Encoding::CP932, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8.txt"},  // ソフト表.txt
      {"Attributs-\xE9tendus", Encoding::CP1252, "Attributs-\xC3\xA9tendus"},  // Attributs-étendus
      {"\xE9" "cole \xE9l\xE9mentaire.pdf", Encoding::CP1252, "\xC3\xA9" "cole \xC3\xA9l\xC3\xA9mentaire.pdf"},  // école élémentaire.pdf
      {"Ethernet-Ger\xE4t", Encoding::CP1252, "Ethernet-Ger\xC3\xA4t"},  // Ethernet-Gerät
      {"Stra\xDF" "enkarte.pdf", Encoding::CP1252, "Stra\xC3\x9F" "enkarte.pdf"},  // Straßenkarte.pdf
      {"\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC\xF1\xEA\xE0\xFF", Encoding::CP1251, "\xD0\xBF\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F"},  // пользовательская
      {"\xD0\xCF\xCC\xD8\xDA\xCF\xD7\xC1\xD4\xC5\xCC\xD8\xD3\xCB\xC1\xD1", Encoding::Koi8R, "\xD0\xBF\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F"},  // пользовательская
      {"\xAF\xAE\xAB\xEC\xA7\xAE\xA2\xA0\xE2\xA5\xAB\xEC\xE1\xAA\xA0\xEF", Encoding::CP866, "\xD0\xBF\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F"},  // пользовательская
      {"\xCE\xF2\xF7\xB8\xF2 \xE7\xE0 2004.doc", Encoding::CP1251, "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 2004.doc"},  // Отчёт за 2004.doc
      {"\xEF\xD4\xDE\xA3\xD4 \xDA\xC1 2004.doc", Encoding::Koi8R, "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 2004.doc"},  // Отчёт за 2004.doc
      {"\x8E\xE2\xE7\xF1\xE2 \xA7\xA0 2004.doc", Encoding::CP866, "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 2004.doc"},  // Отчёт за 2004.doc
      {"\xED\xE5\xEE\xE1\xF5\xEE\xE4\xE8\xEC\xEE.docx", Encoding::CP1251, "\xD0\xBD\xD0\xB5\xD0\xBE\xD0\xB1\xD1\x85\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xBE.docx"},  // необходимо.docx
      {"\xCE\xC5\xCF\xC2\xC8\xCF\xC4\xC9\xCD\xCF.docx", Encoding::Koi8R, "\xD0\xBD\xD0\xB5\xD0\xBE\xD0\xB1\xD1\x85\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xBE.docx"},  // необходимо.docx
      {"\xAD\xA5\xAE\xA1\xE5\xAE\xA4\xA8\xAC\xAE.docx", Encoding::CP866, "\xD0\xBD\xD0\xB5\xD0\xBE\xD0\xB1\xD1\x85\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xBE.docx"},  // необходимо.docx
      // Short words the bigrams alone leave open: whether the reading makes
      // words decides (не, not МЕ or ОЕ).
      {"\xCE\xC5.txt", Encoding::Koi8R, "\xD0\xBD\xD0\xB5.txt"},  // не.txt
      {"\xCB\xCC\xC0\xDE \xCE\xC5.docx", Encoding::Koi8R, "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xD0\xBD\xD0\xB5.docx"},  // ключ не.docx
      // n° and nº before a number, not the half-width ｰ and ｺ that CP932
      // makes of them (œ is KOI8-R's °, but no number follows it); × and ±
      // beside a number, not ﾗ and ｱ.
      {"Facture n\xB0 1234.pdf", Encoding::CP1252, "Facture n\xC2\xB0 1234.pdf"},  // Facture n° 1234.pdf
      {"N\xB0 5.doc", Encoding::CP1252, "N\xC2\xB0 5.doc"},  // N° 5.doc
      {"Commande n\xBA 12.pdf", Encoding::CP1252, "Commande n\xC2\xBA 12.pdf"},  // Commande nº 12.pdf
      {"n\x9Cud_400.jpg", Encoding::CP1252, "n\xC5\x93ud_400.jpg"},  // nœud_400.jpg
      {"Bild 1920\xD7" "1080.jpg", Encoding::CP1252, "Bild 1920\xC3\x97" "1080.jpg"},  // Bild 1920×1080.jpg
      {"Toleranz \xB1" "5 mm.pdf", Encoding::CP1252, "Toleranz \xC2\xB1" "5 mm.pdf"},  // Toleranz ±5 mm.pdf
      // Kanji whose CP932 bytes CP1252 shows as quotes and dashes beside
      // letters (‘I’è, ŒÀ’l, “_–Е): no quote stands there in a real name.
      {"\x91I\x92\xE8.zip", Encoding::CP932, "\xE9\x81\xB8\xE5\xAE\x9A.zip"},  // 選定.zip
      {"\x8C\xC0\x92l.txt", Encoding::CP932, "\xE9\x99\x90\xE5\x80\xA4.txt"},  // 限値.txt
      {"\x93_\x96\xC5.txt", Encoding::CP932, "\xE7\x82\xB9\xE6\xBB\x85.txt"},  // 点滅.txt
      // EUC-JP's wave dash and minus are JIS X 0208's, as Unix systems read
      // them; CP932's are Windows's.
      {"\xC5\xEC\xB5\xFE\xA1\xC1\xC2\xE7\xBA\xE5 \xBD\xD0\xC4\xA5.xlsx", Encoding::EucJp, "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x80\x9C\xE5\xA4\xA7\xE9\x98\xAA \xE5\x87\xBA\xE5\xBC\xB5.xlsx"},  // 東京〜大阪 出張.xlsx
      {"\x93\x8C\x8B\x9E\x81`\x91\xE5\x8D\xE3 \x8Fo\x92\xA3.xlsx", Encoding::CP932, "\xE6\x9D\xB1\xE4\xBA\xAC\xEF\xBD\x9E\xE5\xA4\xA7\xE9\x98\xAA \xE5\x87\xBA\xE5\xBC\xB5.xlsx"},  // 東京～大阪 出張.xlsx
      {"\xB2\xC1\xB3\xCA\xA1\xDD\xB3\xE4\xB0\xFA.xlsx", Encoding::EucJp, "\xE4\xBE\xA1\xE6\xA0\xBC\xE2\x88\x92\xE5\x89\xB2\xE5\xBC\x95.xlsx"},  // 価格−割引.xlsx
      // Russian names that quote English words are still Russian.
      {"\xC6\xC1\xCA\xCC Documentation powerpc ppc_htab.txt.pdf", Encoding::Koi8R, "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB Documentation powerpc ppc_htab.txt.pdf"},  // файл Documentation powerpc ppc_htab.txt.pdf
      {"\xEF\xD4\xDE\xA3\xD4 Microsoft Word.docx", Encoding::Koi8R, "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 Microsoft Word.docx"},  // Отчёт Microsoft Word.docx
      // Phrases keep their quotes, dashes and signs; the tables that read them
      // as half-width kana (« as ｫ) or box drawing must not win.
      {"Dossier \xAB Photos \xBB.zip", Encoding::CP1252, "Dossier \xC2\xAB Photos \xC2\xBB.zip"},  // Dossier « Photos ».zip
      {"l\x92ouverture du fichier.pdf", Encoding::CP1252, "l\xE2\x80\x99ouverture du fichier.pdf"},  // l’ouverture du fichier.pdf
      {"Datei \xBB" "Bericht\xAB.pdf", Encoding::CP1252, "Datei \xC2\xBB" "Bericht\xC2\xAB.pdf"},  // Datei »Bericht«.pdf
      {"Feld \x84Name\x93.doc", Encoding::CP1252, "Feld \xE2\x80\x9EName\xE2\x80\x9C.doc"},  // Feld „Name“.doc
      {"Drehung um 90\xB0.txt", Encoding::CP1252, "Drehung um 90\xC2\xB0.txt"},  // Drehung um 90°.txt
      {"Temperatur 20 \xB0" "C.txt", Encoding::CP1252, "Temperatur 20 \xC2\xB0" "C.txt"},  // Temperatur 20 °C.txt
      {"\xBD Preis.txt", Encoding::CP1252, "\xC2\xBD Preis.txt"},  // ½ Preis.txt: not CP932's ｽ
      {"\xC3\xEB\xE0\xE2\xE0 1 \x97 \xC2\xE2\xE5\xE4\xE5\xED\xE8\xE5.doc", Encoding::CP1251, "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0 1 \xE2\x80\x94 \xD0\x92\xD0\xB2\xD0\xB5\xD0\xB4\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5.doc"},  // Глава 1 — Введение.doc
      {"\xCF\xF0\xE8\xEA\xE0\xE7 \xB9 5.doc", Encoding::CP1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBA\xD0\xB0\xD0\xB7 \xE2\x84\x96 5.doc"},  // Приказ № 5.doc
      {"\xCF\xE8\xF1\xFC\xEC\xEE \xAB\xCE\xF2\xF7\xB8\xF2\xBB.doc", Encoding::CP1251, "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xBE \xC2\xAB\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xC2\xBB.doc"},  // Письмо «Отчёт».doc
      // Punctuation at the end of a word costs the same in every language
      // (no word list holds any); quotes open and close it too. ● and the
      // other shapes are CP932's own, not the box drawing of CP866.
      {"\xD1\xF2\xEE\xEF!.odt", Encoding::CP1251, "\xD0\xA1\xD1\x82\xD0\xBE\xD0\xBF!.odt"},  // Стоп!.odt
      {"\xE5\xCD\xD5?.pdf", Encoding::Koi8R, "\xD0\x95\xD0\xBC\xD1\x83?.pdf"},  // Ему?.pdf
      {"Gewi\xDF!.zip", Encoding::CP1252, "Gewi\xC3\x9F!.zip"},  // Gewiß!.zip
      {"Datei \x84%s.txt", Encoding::CP1252, "Datei \xE2\x80\x9E%s.txt"},  // Datei „%s.txt
      // Spanish opens questions and exclamations with ¿ and ¡ (which EUC-JP
      // reads as its punctuation: ¡¡ is a full-width space), and “ opens a
      // phrase's words as it does in Spanish, Portuguese and Italian.
      {"\xBFProblemas de alopecia?.png", Encoding::CP1252, "\xC2\xBFProblemas de alopecia?.png"},  // ¿Problemas de alopecia?.png
      {"\xA1\xA1Pues pasito a pasito!.txt", Encoding::CP1252, "\xC2\xA1\xC2\xA1Pues pasito a pasito!.txt"},  // ¡¡Pues pasito a pasito!.txt
      {"2, \x93" "Fase 2: el cargador.png", Encoding::CP1252, "2, \xE2\x80\x9C" "Fase 2: el cargador.png"},  // 2, “Fase 2: el cargador.png
      // Quotes left standing between spaces in a phrase of ASCII words (what
      // they quoted was a path): not CP866's У, Д and Ф. “_ is still CP932's 点.
      {"\x93 dash -n script.jpg", Encoding::CP1252, "\xE2\x80\x9C dash -n script.jpg"},  // “ dash -n script.jpg
      {"1, \x84 \x93 ) und die im Feld.csv", Encoding::CP1252, "1, \xE2\x80\x9E \xE2\x80\x9C ) und die im Feld.csv"},  // 1, „ “ ) und die im Feld.csv
      {"Report \x93__v2.txt", Encoding::CP932, "Report \xE7\x82\xB9_v2.txt"},  // Report 点_v2.txt
      {"Rapport\x99 2020.pdf", Encoding::CP1252, "Rapport\xE2\x84\xA2 2020.pdf"},  // Rapport™ 2020.pdf: not KOI8-R's ≥
      {"\x94\x92\x82\xA2\x81u\x81\x9C\x81v\x82\xCD\x92\xE2\x8E~\x8D\xCF\x82\xDD.txt", Encoding::CP932, "\xE7\x99\xBD\xE3\x81\x84\xE3\x80\x8C\xE2\x97\x8F\xE3\x80\x8D\xE3\x81\xAF\xE5\x81\x9C\xE6\xAD\xA2\xE6\xB8\x88\xE3\x81\xBF.txt"},  // 白い「●」は停止済み.txt
      // Two small letters that make a word, against two capitals that make
      // another (по against ОН): capitals are more often an abbreviation. A
      // dash does not open a word it touches (令 is not —Я).
      {"\xEF\xEE.pdf", Encoding::CP1251, "\xD0\xBF\xD0\xBE.pdf"},  // по.pdf
      {"\xCE\xC1.txt", Encoding::Koi8R, "\xD0\xBD\xD0\xB0.txt"},  // на.txt
      {"\x97\xDF.jpg", Encoding::CP932, "\xE4\xBB\xA4.jpg"},  // 令.jpg
      // Half-width katakana that make a word (ｱｸｾｽ, ﾀｲﾄﾙ) against the two
      // kanji EUC-JP makes of their bytes (姥晶, 晴潰).
      {"\xB1\xB8\xBE\xBD.png", Encoding::CP932, "\xEF\xBD\xB1\xEF\xBD\xB8\xEF\xBD\xBE\xEF\xBD\xBD.png"},  // ｱｸｾｽ.png
      {"\xC0\xB2\xC4\xD9.txt", Encoding::CP932, "\xEF\xBE\x80\xEF\xBD\xB2\xEF\xBE\x84\xEF\xBE\x99.txt"},  // ﾀｲﾄﾙ.txt
      // Swedish, Danish and Norwegian: å, æ and ø are CP932 lead bytes (språk
      // is spr虧 there).
      {"spr\xE5k.txt", Encoding::CP1252, "spr\xC3\xA5k.txt"},  // språk.txt
      {"s\xF8gning i filen.jpg", Encoding::CP1252, "s\xC3\xB8gning i filen.jpg"},  // søgning i filen.jpg
      {"F\xE6r\xF8sk.pdf", Encoding::CP1252, "F\xC3\xA6r\xC3\xB8sk.pdf"},  // Færøsk.pdf
      // CP1252's š and ž, in the Central European names French and German
      // text carries; their CP932 reading is a kanji (Kri寸evci).
      {"Kri\x9E" "evci.mp3", Encoding::CP1252, "Kri\xC5\xBE" "evci.mp3"},  // Križevci.mp3
      {"\x8A" "koda Octavia.txt", Encoding::CP1252, "\xC5\xA0" "koda Octavia.txt"},  // Škoda Octavia.txt
      // Ukrainian in CP1251 (і is Ё in KOI8-R), and what CP1251 makes of
      // half-width katakana (ﾀｲﾑ reads АІС) left to them.
      {"\xCA\xE8\xBF\xE2.zip", Encoding::CP1251, "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2.zip"},  // Київ.zip
      {"\xC7\xE2\xB3\xF2 \xE7\xE0 \xE1\xE5\xF0\xE5\xE7\xE5\xED\xFC.docx", Encoding::CP1251, "\xD0\x97\xD0\xB2\xD1\x96\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB7\xD0\xB5\xD0\xBD\xD1\x8C.docx"},  // Звіт за березень.docx
      {"\xCA\xEE\xE5\xF4\xB3\xF6\xB3\xBA\xED\xF2.odt", Encoding::CP1251, "\xD0\x9A\xD0\xBE\xD0\xB5\xD1\x84\xD1\x96\xD1\x86\xD1\x96\xD1\x94\xD0\xBD\xD1\x82.odt"},  // Коефіцієнт.odt
      {"\xC0\xB2\xD1.odt", Encoding::CP932, "\xEF\xBE\x80\xEF\xBD\xB2\xEF\xBE\x91.odt"},  // ﾀｲﾑ.odt
      {"\xCA\xB2\xD7\xB2\xC4.mp3", Encoding::CP932, "\xEF\xBE\x8A\xEF\xBD\xB2\xEF\xBE\x97\xEF\xBD\xB2\xEF\xBE\x84.mp3"},  // ﾊｲﾗｲﾄ.mp3
      // EUC-JP against the same bytes in CP1252 and CP866: » opens no word
      // of one letter beyond ASCII (仕 is »Å), and CP866's є and Є are no
      // Ukrainian (ンを is еєдЄ).
      {"\xBB\xC5.txt", Encoding::EucJp, "\xE4\xBB\x95.txt"},  // 仕.txt
      {"\xA5\xF3\xA4\xF2.txt", Encoding::EucJp, "\xE3\x83\xB3\xE3\x82\x92.txt"},  // ンを.txt
      // A Latin p, y or H typed for the Cyrillic р, у, Н: the reading that
      // mixes the scripts is still taken when nothing else comes near.
      {"\xD1\xEA\xEEp\xEE\xF1\xF2\xFC y\xE1\xE8\xE2\xE0\xE5\xF2.pdf", Encoding::CP1251, "\xD0\xA1\xD0\xBA\xD0\xBEp\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C y\xD0\xB1\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xB5\xD1\x82.pdf"},  // Скоpость yбивает.pdf
      {"\xE7\xC4\xC5 \xCB\xC1p\xD4\xC1, \xE2\xC9\xCC\xCC\xC9?.png", Encoding::Koi8R, "\xD0\x93\xD0\xB4\xD0\xB5 \xD0\xBA\xD0\xB0p\xD1\x82\xD0\xB0, \xD0\x91\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8?.png"},  // Где каpта, Билли?.png
      {"H\xAE \xA5\xE1\xAB\xA8 \xAE\xAD\xA0 \xE5\xAE\xE0\xAE\xE8\xA5\xAD\xEC\xAA\xA0\xEF.zip", Encoding::CP866, "H\xD0\xBE \xD0\xB5\xD1\x81\xD0\xBB\xD0\xB8 \xD0\xBE\xD0\xBD\xD0\xB0 \xD1\x85\xD0\xBE\xD1\x80\xD0\xBE\xD1\x88\xD0\xB5\xD0\xBD\xD1\x8C\xD0\xBA\xD0\xB0\xD1\x8F.zip"},  // Hо если она хорошенькая.zip
};
// clang-format on

TEST(LegacyEncoding, AutoPicksTheEncodingOfRealNames) {
  for (const RealName& n : kRealNames) {
    SCOPED_TRACE(n.utf8);
    ASSERT_FALSE(Utf8::IsValid(n.bytes));  // otherwise nothing would be decoded
    std::string out;
    EXPECT_EQ(LegacyEncoding::DecodeAs(n.bytes, Choice::Auto, out), n.encoding);
    EXPECT_EQ(out, n.utf8);
  }
}

// ﾟ goes only on ﾊ..ﾎ, ﾞ on ｶ..ﾄ, ﾊ..ﾎ, ｳ, ﾜ and ｦ: a mark elsewhere is what
// EUC-JP's kanji bytes make in CP932 (倉澤 as ﾁﾒﾟｷ).
TEST(LegacyEncoding, HalfWidthSoundMarksOnlyWhereTheyGo) {
  struct Case {
    const char* takes;    // a letter that takes the mark
    const char* refuses;  // the same letter with the other mark, or another letter
  };
  const Case cases[] = {
      {"\xEF\xBD\xB6\xEF\xBE\x9E.txt", "\xEF\xBD\xB6\xEF\xBE\x9F.txt"},  // ｶﾞ, ｶﾟ
      {"\xEF\xBE\x8A\xEF\xBE\x9F.txt", "\xEF\xBE\x92\xEF\xBE\x9F.txt"},  // ﾊﾟ, ﾒﾟ
      {"\xEF\xBD\xB3\xEF\xBE\x9E.txt", "\xEF\xBD\xB1\xEF\xBE\x9E.txt"},  // ｳﾞ, ｱﾞ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuses);
    const int wrongMark = EncodingModel::Cost(c.refuses) - EncodingModel::Cost(c.takes);
    EXPECT_GE(wrongMark, 4 * EncodingModel::kNat);
  }
}

// A strict decoding can succeed in the wrong encoding; the pick is right only
// because the right one costs less. Shows the table is not won by luck.
TEST(LegacyEncoding, WrongEncodingsThatDecodeCostMore) {
  int rivals = 0;
  for (const RealName& n : kRealNames) {
    SCOPED_TRACE(n.utf8);
    const int right = EncodingModel::Cost(n.utf8, nullptr, n.encoding != Encoding::CP866);
    for (Encoding e : {Encoding::CP932, Encoding::EucJp, Encoding::CP1252, Encoding::CP1251,
                       Encoding::Koi8R, Encoding::CP866}) {
      std::string other;
      if (e == n.encoding || !LegacyEncoding::Decode(n.bytes, e, other) || other == n.utf8) {
        continue;
      }
      ++rivals;
      // As the decoder weighs them: CP866 has no Ukrainian.
      EXPECT_GE(EncodingModel::Cost(other, nullptr, e != Encoding::CP866) - right,
                LegacyEncoding::kMargin)
          << LegacyEncoding::Name(e);
    }
  }
  EXPECT_GT(rivals, 40);
}

TEST(LegacyEncoding, CloseReadingsAreAmbiguousWithTheirCandidates) {
  std::string out;
  LegacyEncoding::Candidates candidates = 0;
  // A lone "à" in CP1252 is a lone Cyrillic letter in the others.
  EXPECT_EQ(LegacyEncoding::DecodeAs("\xE0.txt", Choice::Auto, out, &candidates), Encoding::None);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(candidates & (1u << static_cast<int>(Encoding::CP1252)));
  EXPECT_TRUE(candidates & (1u << static_cast<int>(Encoding::CP1251)));
  EXPECT_EQ(LegacyEncoding::CandidateList(candidates).find("CP1252"), 0u);
  // Four half-width katakana that make no dictionary's word are also two
  // kanji in EUC-JP (ｺｰｼｰ, 紺式): left to the user rather than guessed.
  EXPECT_EQ(LegacyEncoding::DecodeAs("\xBA\xB0\xBC\xB0.png", Choice::Auto, out, &candidates),
            Encoding::None);
  EXPECT_TRUE(candidates & (1u << static_cast<int>(Encoding::CP932)));
  EXPECT_TRUE(candidates & (1u << static_cast<int>(Encoding::EucJp)));
  // A lone byte that CP1252 makes a quote or an ellipsis (› and … for CP866
  // Ы and Е) is still a letter elsewhere: the sign does not win it.
  for (const char* lone : {"\x9B.odt", "\x85.doc"}) {
    SCOPED_TRACE(lone);
    EXPECT_EQ(LegacyEncoding::DecodeAs(lone, Choice::Auto, out, &candidates), Encoding::None);
    EXPECT_TRUE(candidates & (1u << static_cast<int>(Encoding::CP866)));
  }
  // One kanji (項) is two capitals in CP866 (НА): a word only in small
  // letters, so the kanji is not overruled.
  const Encoding kanji = LegacyEncoding::DecodeAs("\x8D\x80.pdf", Choice::Auto, out, &candidates);
  EXPECT_TRUE(
      kanji == Encoding::CP932 ||
      (kanji == Encoding::None && (candidates & (1u << static_cast<int>(Encoding::CP932)))));
  // ùù is one of CP932's user-defined characters, which a name hardly ever
  // uses: that reading is no ground to decide on.
  EXPECT_EQ(LegacyEncoding::DecodeAs("dz\xF9\xF9ngoo.png", Choice::Auto, out, &candidates),
            Encoding::None);
  EXPECT_TRUE(candidates & (1u << static_cast<int>(Encoding::CP1252)));
  // A clear name reports no candidates.
  EXPECT_EQ(LegacyEncoding::DecodeAs("M\xFCller.doc", Choice::Auto, out, &candidates),
            Encoding::CP1252);
  EXPECT_EQ(candidates, 0);
  EXPECT_EQ(LegacyEncoding::CandidateList(0x02 | 0x08), "CP932 or CP1252");
  EXPECT_EQ(LegacyEncoding::CandidateList(0x10 | 0x20 | 0x40), "CP1251, KOI8-R or CP866");
}

struct Mojibake {
  const char* shown;
  Repair repair;
  const char* utf8;
};

// clang-format off
const Mojibake kMojibake[] = {
      {"\xC3\xA2t\xC3\xA2@\xC3\xA2" "C\xC3\xA2\xC3\xAF.txt", Repair::CP932AsCP437, "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt"},  // âtâ@âCâï.txt -> ファイル.txt
      {"\xC3\xB2\x5C\xC3\xA9\xE2\x95\x9B\xC3\xA9\xC2\xB5", Repair::CP932AsCP437, "\xE8\xA1\xA8\xE3\x81\xA0\xE3\x82\x88"},  // ò\é╛éµ -> 表だよ
      {"\xE7\xB8\xBA\xE8\x96\x99\xEF\xBD\x93\xE7\xB8\xBA\xEF\xBD\xAB\xE7\xB8\xBA\xEF\xBD\xA1\xE7\xB8\xBA\xEF\xBD\xAF", Repair::Utf8AsCP932, "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"},  // 縺薙ｓ縺ｫ縺｡縺ｯ -> こんにちは
      {"\xE7\xB9\x9D\xC2\x80\xE7\xB9\xA7\xEF\xBD\xA6\xE7\xB9\x9D\xEF\xBD\xB3.txt", Repair::Utf8AsCP932, "\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3.txt"},  // ダウン.txt: its 0x80 shown as U+0080
      {"\xE7\xB9\xA7\xEF\xBD\xAB\xE7\xB9\xA7\xEF\xBD\xB9\xE7\xB9\xA7\xEF\xBD\xBF\xE7\xB9\x9D\xEF\xA3\xB0.mp3", Repair::Utf8AsCP932, "\xE3\x82\xAB\xE3\x82\xB9\xE3\x82\xBF\xE3\x83\xA0.mp3"},  // カスタム.mp3: the 0xA0 of ム shown as U+F8F0
      // A Mac's French or Russian names on Japanese Windows: the first
      // character beyond ASCII is a half-width katakana, not a kanji.
      {"caf\xEF\xBE\x83\xEF\xBD\xA9.txt", Repair::Utf8AsCP932, "caf\xC3\xA9.txt"},  // cafﾃｩ.txt -> café.txt
      {"\xEF\xBE\x90\xEF\xBD\xA4\xEF\xBE\x90\xEF\xBD\xBE\xEF\xBE\x91\xE3\x81\xB2\xEF\xBD\xBE.jpg", Repair::Utf8AsCP932, "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.jpg"},  // ﾐ､ﾐｾﾑひｾ.jpg -> Фото.jpg
      {"caf\xC3\x83\xC2\xA9.txt", Repair::Utf8AsCP1252, "caf\xC3\xA9.txt"},  // cafÃ©.txt -> café.txt
      {"\xC3\x90\xC2\xBF\xC3\x91\xE2\x82\xAC\xC3\x90\xC2\xB8\xC3\x90\xC2\xB2\xC3\x90\xC2\xB5\xC3\x91\xE2\x80\x9A", Repair::Utf8AsCP1252, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Ð¿Ñ€Ð¸Ð²ÐµÑ‚ -> привет
      {"\xC3\x84\xCE\x93\xCF\x84\xC2\xB1\xCE\x93 \xC2\xBA\xC3\xA1 2004.doc", Repair::CP866AsCP437, "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 2004.doc"},  // ÄΓτ±Γ ºá 2004.doc -> Отчёт за 2004.doc
      {"\xC2\xA1\xC3\x91.txt", Repair::CP866AsCP437, "\xD0\xBD\xD0\xB5.txt"},  // ¡Ñ.txt -> не.txt: two letters are enough
      {"aurait d\xC3\x83\xC2\xBB-912.csv", Repair::Utf8AsCP1252, "aurait d\xC3\xBB-912.csv"},  // aurait dÃ»-912.csv -> aurait dû-912.csv
      {"Dossier \xC3\x82\xC2\xAB Photos \xC3\x82\xC2\xBB.zip", Repair::Utf8AsCP1252, "Dossier \xC2\xAB Photos \xC2\xBB.zip"},  // Dossier Â« Photos Â».zip -> Dossier « Photos ».zip
      {"Datei \xC3\x82\xC2\xBB" "Bericht\xC3\x82\xC2\xAB.pdf", Repair::Utf8AsCP1252, "Datei \xC2\xBB" "Bericht\xC2\xAB.pdf"},  // Datei Â»BerichtÂ«.pdf -> Datei »Bericht«.pdf
      // Greek, Vietnamese and Romanian land outside the letters of the
      // Western tables, but far from the mojibake.
      {"\xC3\x8E\xE2\x80\xA2\xC3\x8E\xC2\xBB\xC3\x8E\xC2\xBB\xC3\x8E\xC2\xB7\xC3\x8E\xC2\xBD\xC3\x8E\xC2\xB9\xC3\x8E\xC2\xBA\xC3\x8E\xC2\xAC \xC3\x8E\xC2\xAD\xC3\x8E\xC2\xB3\xC3\x8E\xC2\xB3\xC3\x8F\xC2\x81\xC3\x8E\xC2\xB1\xC3\x8F\xE2\x80\xA0\xC3\x8E\xC2\xB1.pdf", Repair::Utf8AsCP1252, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xCE\xAD\xCE\xB3\xCE\xB3\xCF\x81\xCE\xB1\xCF\x86\xCE\xB1.pdf"},  // Ελληνικά έγγραφα.pdf
      {"Ti\xC3\xA1\xC2\xBA\xC2\xBFng Vi\xC3\xA1\xC2\xBB\xE2\x80\xA1t.docx", Repair::Utf8AsCP1252, "Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t.docx"},  // Tiáº¿ng Viá»‡t.docx -> Tiếng Việt.docx
      {"Set\xC3\x84\xC6\x92ri \xC3\x88\xE2\x84\xA2i op\xC3\x88\xE2\x80\xBAiuni.txt", Repair::Utf8AsCP1252, "Set\xC4\x83ri \xC8\x99i op\xC8\x9Biuni.txt"},  // SetÄƒri È™i opÈ›iuni.txt -> Setări și opțiuni.txt
      {"f\xC3\x84\xC6\x92r\xC3\x84\xC6\x92 pereche.zip", Repair::Utf8AsCP1252, "f\xC4\x83r\xC4\x83 pereche.zip"},  // fÄƒrÄƒ pereche.zip -> fără pereche.zip (not f次r次, CP932 shown as CP437)
      {"\xC3\xAD\xC5\xA1\xC5\x92\xC3\xAC\xC2\x9D\xCB\x9C \xC3\xAC\xC5\xBE\xC2\x90\xC3\xAB\xC2\xA3\xC5\x92.pdf", Repair::Utf8AsCP1252, "\xED\x9A\x8C\xEC\x9D\x98 \xEC\x9E\x90\xEB\xA3\x8C.pdf"},  // 회의 자료.pdf: Hangul, weighed as equally likely syllables
      // The signs names are written with: €, ★ and ♪, emoji.
      {"Preis 5 \xC3\xA2\xE2\x80\x9A\xC2\xAC.txt", Repair::Utf8AsCP1252, "Preis 5 \xE2\x82\xAC.txt"},  // Preis 5 â‚¬.txt -> Preis 5 €.txt
      {"\xC3\xA2\xCB\x9C\xE2\x80\xA6\xC3\xA3\xC2\x81\xC5\xA0\xC3\xA6\xC2\xB0\xE2\x80\x94\xC3\xA3\xC2\x81\xC2\xAB\xC3\xA5\xE2\x80\xA6\xC2\xA5\xC3\xA3\xE2\x80\x9A\xC5\xA0.jpg", Repair::Utf8AsCP1252, "\xE2\x98\x85\xE3\x81\x8A\xE6\xB0\x97\xE3\x81\xAB\xE5\x85\xA5\xE3\x82\x8A.jpg"},  // â˜…ã\u0081Šæ°—ã\u0081«å…¥ã‚Š.jpg -> ★お気に入り.jpg
      {"\xC3\xA9\xC5\xB8\xC2\xB3\xC3\xA6\xC2\xA5\xC2\xBD\xC3\xA2\xE2\x84\xA2\xC2\xAA.mp3", Repair::Utf8AsCP1252, "\xE9\x9F\xB3\xE6\xA5\xBD\xE2\x99\xAA.mp3"},  // éŸ³æ¥½â™ª.mp3 -> 音楽♪.mp3
      {"Urlaub \xC3\xB0\xC5\xB8\xCB\x9C\xE2\x82\xAC.jpg", Repair::Utf8AsCP1252, "Urlaub \xF0\x9F\x98\x80.jpg"},  // Urlaub ðŸ˜€.jpg -> Urlaub 😀.jpg
      // Turkish, Polish and Czech, which no legacy table here writes; Ä± (ı)
      // is also CP932's 首 shown as CP437.
      {"Hata_ay\xC3\x84\xC2\xB1klay\xC3\x84\xC2\xB1" "c\xC3\x84\xC2\xB1.doc", Repair::Utf8AsCP1252, "Hata_ay\xC4\xB1klay\xC4\xB1" "c\xC4\xB1.doc"},  // Hata_ayÄ±klayÄ±cÄ±.doc -> Hata_ayıklayıcı.doc
      {"si\xC3\x84\xE2\x84\xA2_wykluczaj\xC3\x84\xE2\x80\xA6.odt", Repair::Utf8AsCP1252, "si\xC4\x99_wykluczaj\xC4\x85.odt"},  // siÄ™_wykluczajÄ….odt -> się_wykluczają.odt
      {"wersj\xC3\x84\xE2\x84\xA2_PostgreSQL.jpg", Repair::Utf8AsCP1252, "wersj\xC4\x99_PostgreSQL.jpg"},  // wersjÄ™_PostgreSQL.jpg -> wersję_PostgreSQL.jpg: ™ after Ä is no trademark
      {"p\xC3\x85\xE2\x84\xA2\xC3\x83\xC2\xADlohy ke smlouv\xC3\x84\xE2\x80\xBA.pdf", Repair::Utf8AsCP1252, "p\xC5\x99\xC3\xADlohy ke smlouv\xC4\x9B.pdf"},  // pÅ™Ã­lohy ke smlouvÄ›.pdf -> přílohy ke smlouvě.pdf
};

// Clean names, some of which look a little like mojibake.
const char* const kClean[] = {
      "S\xC3\x83O PAULO.pdf",  // SÃO PAULO.pdf
      "\xC3\x98resund.txt",  // Øresund.txt
      "o\xC3\xB9.txt", "\xC3\xA7" "a.txt", "\xC3\x96l.txt",  // où.txt, ça.txt, Öl.txt: two-letter words
      "\xCE\xA3\xCE\xA6\xCE\x98 analysis.doc",  // ΣΦΘ analysis.doc
      "\xCE\xB1\xCE\xB2\xCE\xB3.txt",  // αβγ.txt
      "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 menu.txt",  // ╔══╗ menu.txt
      "\xC2\xB5-controller.pdf",  // µ-controller.pdf
      "na\xC3\xAFve caf\xC3\xA9.txt",  // naïve café.txt
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xB3\x87\xE6\x96\x99.txt",  // 日本語の資料.txt
      "Stra\xC3\x9F" "e.txt",  // Straße.txt
      "\xC3\x91" "and\xC3\xBA.jpg",  // Ñandú.jpg
      "\xC3\x89T\xC3\x89 2004.doc",  // ÉTÉ 2004.doc
      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",  // привет.txt
      "Gr\xC3\xB6\xC3\x9F" "e \xC2\xB1" "5\xC2\xB0.csv",  // Größe ±5°.csv
      // Guillemets are CP437's о and п of CP866: not Russian for that.
      "Dossier \xC2\xAB Photos \xC2\xBB.zip",  // Dossier « Photos ».zip
      "ist \xC2\xBB" "1\xC2\xAB oder \xC2\xBB" "0\xC2\xAB.jpg",  // ist »1« oder »0«.jpg
      "Datei \xC2\xBB" "Bericht\xC2\xAB.pdf",  // Datei »Bericht«.pdf
      "Preis 5 \xE2\x82\xAC.txt",  // Preis 5 €.txt
      "\xE2\x98\x85 favoris.txt",  // ★ favoris.txt
      // A repair never lands in an invisible character: â€® is the bytes of
      // the right-to-left override, which would show this name as invoice exe.pdf.
      "invoice \xC3\xA2\xE2\x82\xAC\xC2\xAE" "fdp.exe",  // invoice â€®fdp.exe
};
// clang-format on

TEST(LegacyEncoding, RepairsTheFourFlows) {
  for (const Mojibake& m : kMojibake) {
    SCOPED_TRACE(m.utf8);
    ASSERT_TRUE(Utf8::IsValid(m.shown));
    std::string out;
    EXPECT_EQ(LegacyEncoding::RepairMojibake(m.shown, out), m.repair)
        << LegacyEncoding::RepairName(LegacyEncoding::RepairMojibake(m.shown, out));
    EXPECT_EQ(out, m.utf8);
  }
}

TEST(LegacyEncoding, CleanNamesAreNeverRepaired) {
  for (const char* name : kClean) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_EQ(LegacyEncoding::RepairMojibake(name, out), Repair::None) << out;
  }
  // The repaired names themselves are clean.
  for (const Mojibake& m : kMojibake) {
    std::string out;
    EXPECT_EQ(LegacyEncoding::RepairMojibake(m.utf8, out), Repair::None) << m.utf8 << out;
  }
}

// The user's choice: a flow is applied without the model, but only where the
// name can be such mojibake at all.
// Legacy bytes that happen to form UTF-8 are decoded when the UTF-8 reads like
// no text; text of a script without a table, decomposed accents, flags,
// invisible characters and mojibake (the repair's) are not.
TEST(LegacyEncoding, LegacyBytesThatFormUtf8) {
  struct Case {
    const char* bytes;
    Encoding encoding;
    const char* utf8;
  };
  // clang-format off
  const Case decoded[] = {
      {"\xE1\xAF\xA8\xE1\xAE\xAA.txt", Encoding::CP866, "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.txt"},  // список.txt, as UTF-8 two Sundanese signs
      {"\xE2\xAE\xAB\xEC\xAA\xAE \xE6\xA5\xAB\xEF\xAC\xA8.pdf", Encoding::CP866, "\xD1\x82\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xBA\xD0\xBE \xD1\x86\xD0\xB5\xD0\xBB\xD1\x8F\xD0\xBC\xD0\xB8.pdf"},  // только целями.pdf: ⮫쪮 楫ﬨ.pdf
      {"\xE2\xA8\xAF.odt", Encoding::CP866, "\xD1\x82\xD0\xB8\xD0\xBF.odt"},  // тип.odt: ⨯.odt
      {"\xCC\xB4.txt", Encoding::EucJp, "\xE5\xA4\xA2.txt"},  // 夢.txt: a combining mark on nothing
      {"\xCA\xAC\xCE\xA5.doc", Encoding::EucJp, "\xE5\x88\x86\xE9\x9B\xA2.doc"},  // 分離.doc: ʬΥ.doc
  };
  const char* const kept[] = {
      "\xE0\xAA\xA8\xE0\xAA\xA5\xE0\xAB\x80.txt",  // નથી.txt
      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87.txt",  // नमस्ते.txt
      "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5.txt",  // สวัสดี.txt
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt",  // שלום.txt
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7.txt",  // مرحبا.txt
      "\xED\x9A\x8C\xEC\x9D\x98 \xEC\x9E\x90\xEB\xA3\x8C.pdf",  // 회의 자료.pdf
      "\xE5\xAE\xAB.mp3",  // 宫.mp3
      "Cafe\xCC\x81.txt",  // Café.txt, decomposed
      "Trip \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5.jpg",  // Trip and the flag of Japan
      "\xE2\x91\xA0 - \xE2\x80\x8C-68679.jpg",  // ① and a zero-width non-joiner (CP866 тСа, тАМ)
      // Маягуана.mp3 shown as CP1252, which the repair takes: CP932 makes
      // half-width katakana and kanji of it, no script's words.
      "\xC3\x90\xC5\x93\xC3\x90\xC2\xB0\xC3\x91\xC2\x8F\xC3\x90\xC2\xB3\xC3\x91\xC6\x92\xC3\x90\xC2\xB0\xC3\x90\xC2\xBD\xC3\x90\xC2\xB0.mp3",
  };
  // clang-format on
  for (const Case& c : decoded) {
    SCOPED_TRACE(c.utf8);
    ASSERT_TRUE(Utf8::IsValid(c.bytes));
    std::string out;
    EXPECT_EQ(LegacyEncoding::DecodeMisreadUtf8(c.bytes, out), c.encoding);
    EXPECT_EQ(out, c.utf8);
  }
  for (const char* name : kept) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_EQ(LegacyEncoding::DecodeMisreadUtf8(name, out), Encoding::None) << out;
  }
}

TEST(LegacyEncoding, RepairWithAppliesTheChosenFlowStrictly) {
  for (const Mojibake& m : kMojibake) {
    SCOPED_TRACE(m.utf8);
    std::string out;
    EXPECT_TRUE(LegacyEncoding::RepairWith(m.shown, m.repair, out));
    EXPECT_EQ(out, m.utf8);
  }
  struct Case {
    const char* name;
    Repair flow;
    bool repairs;
    const char* out;
  };
  const Case cases[] = {
      {"plain.txt", Repair::CP932AsCP437, false, ""},  // the same name: nothing to repair
      {"plain.txt", Repair::Utf8AsCP1252, false, ""},
      // ファイル.txt: kana have no CP437 byte.
      {"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt", Repair::CP932AsCP437, false, ""},
      {"caf\xC3\xA9.txt", Repair::Utf8AsCP1252, false, ""},  // café.txt: "caf\xE9" is no UTF-8
      {"caf\xC3\xA9.txt", Repair::CP932AsCP437, false, ""},  // 0x82 then "." is no CP932
      // A reading the model would never pick, taken when the user asks for it.
      {"caf\xC3\xA9.txt", Repair::CP866AsCP437, true, "caf\xD0\x92.txt"},  // cafВ.txt
      {"caf\xC3\xA9.txt", Repair::None, false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(LegacyEncoding::RepairWith(c.name, c.flow, out), c.repairs)
        << c.name << " as " << LegacyEncoding::RepairName(c.flow);
    if (c.repairs) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(LegacyEncoding, DecodableListsEveryEncodingThatReadsTheBytes) {
  auto bit = [](Encoding e) {
    return static_cast<LegacyEncoding::Candidates>(1u << static_cast<int>(e));
  };
  // «旧.txt» in CP932: only EUC-JP cannot read 0x8B 0x8C, however odd the
  // other readings (‹Œ, ▀▄, ЛМ).
  EXPECT_EQ(LegacyEncoding::Decodable("\x8B\x8C.txt"),
            bit(Encoding::CP932) | bit(Encoding::CP1252) | bit(Encoding::CP1251) |
                bit(Encoding::Koi8R) | bit(Encoding::CP866));
  // 0xFC then "l" is no CP932 or EUC-JP character.
  const LegacyEncoding::Candidates mueller = LegacyEncoding::Decodable("M\xFCller.doc");
  EXPECT_TRUE(mueller & bit(Encoding::CP1252));
  EXPECT_FALSE(mueller & (bit(Encoding::CP932) | bit(Encoding::EucJp)));
}

TEST(LegacyEncoding, EncodeIsStrict) {
  std::string out;
  // CP437 takes both Greek mu and the micro sign for 0xE6.
  ASSERT_TRUE(LegacyEncoding::Encode("\xCE\xBC\xC2\xB5", Encoding::CP437, out));
  EXPECT_EQ(out, "\xE6\xE6");
  EXPECT_FALSE(LegacyEncoding::Encode("\xE3\x81\x82", Encoding::CP437, out));  // あ
  // CP1252 also takes the C1 controls that Latin-1 shows for its unused bytes.
  ASSERT_TRUE(LegacyEncoding::Encode("\xC2\x81\xE2\x82\xAC", Encoding::CP1252, out));
  EXPECT_EQ(out, "\x81\x80");
  EXPECT_FALSE(LegacyEncoding::Encode("\xC5\x81", Encoding::CP1252, out));    // Ł
  ASSERT_TRUE(LegacyEncoding::Encode("\xE8\xA1\xA8", Encoding::CP932, out));  // 表
  EXPECT_EQ(out, "\x95\x5C");
  // Characters the encoding has no byte for are refused, also the invisible
  // ones a converter would rather drop (BOM, zero-width space and joiner).
  for (const char* invisible : {"\xEF\xBB\xBF", "\xE2\x80\x8B", "\xE2\x80\x8D"}) {
    for (const Encoding e : {Encoding::CP932, Encoding::EucJp, Encoding::CP1251, Encoding::CP866}) {
      EXPECT_FALSE(LegacyEncoding::Encode(std::string("a") + invisible + "b", e, out))
          << LegacyEncoding::Name(e) << " kept " << out.size() << " bytes";
    }
  }
}

TEST(LegacyEncoding, ExplicitChoiceDecodesOnlyThatEncoding) {
  std::string out;
  // EUC-JP "テスト" read as CP932 when told so: half-width marks and kana.
  EXPECT_EQ(LegacyEncoding::DecodeAs("\xA5\xC6\xA5\xB9\xA5\xC8", Choice::CP932, out),
            Encoding::CP932);
  EXPECT_EQ(out, "\xEF\xBD\xA5\xEF\xBE\x86\xEF\xBD\xA5\xEF\xBD\xB9\xEF\xBD\xA5\xEF\xBE\x88");
  // CP932 "テスト" is not EUC-JP.
  EXPECT_EQ(LegacyEncoding::DecodeAs("\x83"
                                     "e\x83X\x83g",
                                     Choice::EucJp, out),
            Encoding::None);
  EXPECT_EQ(out, "");
  EXPECT_EQ(LegacyEncoding::DecodeAs("Caf\xE9", Choice::None, out), Encoding::None);
}

TEST(LegacyEncoding, StrictDecodingFails) {
  struct Case {
    const char* bytes;
    Encoding encoding;
  };
  const Case cases[] = {
      {"a\x82", Encoding::CP932},  // lead byte without its trail byte
      {"\x82"
       "1",
       Encoding::CP932},              // trail byte out of range
      {"\xEF\x76", Encoding::CP932},  // unassigned double-byte code
      {"\xA4", Encoding::EucJp},      // truncated
      {"\xA4"
       "a",
       Encoding::EucJp},             // trail byte out of range
      {"\x81", Encoding::EucJp},     // maps to a C1 control only
      {"x\x81y", Encoding::CP1252},  // an unused byte of CP1252
      {"\x9D", Encoding::CP1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string out;
    EXPECT_FALSE(LegacyEncoding::Decode(c.bytes, c.encoding, out)) << out;
  }
  std::string out;
  EXPECT_EQ(LegacyEncoding::DecodeAs("name\x81", Choice::Auto, out), Encoding::None);
  EXPECT_EQ(out, "");
}

TEST(LegacyEncoding, CP932KeepsBackslashAndTildeAsAscii) {
  std::string out;
  // "ソ" and "表" end in the byte of "\"; "~" is ASCII, not an overline.
  ASSERT_TRUE(LegacyEncoding::Decode("\x83\x5C~\x95\x5C", Encoding::CP932, out));
  EXPECT_EQ(out, "\xE3\x82\xBD~\xE8\xA1\xA8");
}

TEST(LegacyEncoding, ParseChoice) {
  EXPECT_EQ(LegacyEncoding::ParseChoice("auto"), Choice::Auto);
  EXPECT_EQ(LegacyEncoding::ParseChoice("none"), Choice::None);
  EXPECT_EQ(LegacyEncoding::ParseChoice("cp932"), Choice::CP932);
  EXPECT_EQ(LegacyEncoding::ParseChoice("EUC-JP"), Choice::EucJp);
  EXPECT_EQ(LegacyEncoding::ParseChoice("cp1252"), Choice::CP1252);
  EXPECT_EQ(LegacyEncoding::ParseChoice("CP1251"), Choice::CP1251);
  EXPECT_EQ(LegacyEncoding::ParseChoice("koi8-r"), Choice::Koi8R);
  EXPECT_EQ(LegacyEncoding::ParseChoice("cp866"), Choice::CP866);
  EXPECT_EQ(LegacyEncoding::ParseChoice("latin1"), std::nullopt);
  EXPECT_EQ(LegacyEncoding::ParseChoice(""), std::nullopt);
}

}  // namespace
