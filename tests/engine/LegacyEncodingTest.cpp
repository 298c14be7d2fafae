// Decoding names that are not UTF-8. The tables hold real names as their
// bytes in each encoding, written as escapes so that no tool can alter them.
#include <gtest/gtest.h>

#include <string>

#include "engine/LegacyEncoding.h"
#include "engine/Utf8.h"

namespace {

using LegacyEncoding::Choice;
using LegacyEncoding::Encoding;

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
      {"\xC3\xDE\xB0\xC0.csv", Encoding::CP932, "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x80.csv"},  // ﾃﾞｰﾀ.csv
      {"\x8E\xCA\x90^_2003\x94N.jpg", Encoding::CP932, "\xE5\x86\x99\xE7\x9C\x9F_2003\xE5\xB9\xB4.jpg"},  // 写真_2003年.jpg
      {"\x90V\x82\xB5\x82\xA2\x83t\x83H\x83\x8B\x83_", Encoding::CP932, "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"},  // 新しいフォルダ
      {"\x8C\xA9\x90\xCF\x8F\x91\x81i\x91\xE6" "2\x94\xC5\x81j.doc", Encoding::CP932, "\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8\xEF\xBC\x88\xE7\xAC\xAC" "2\xE7\x89\x88\xEF\xBC\x89.doc"},  // 見積書（第2版）.doc
      {"\x83\x5C\x83t\x83g\x95\x5C.txt", Encoding::CP932, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8.txt"},  // ソフト表.txt
      {"\x95\xF1\x8D\x90\x8F\x91.pdf", Encoding::CP932, "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.pdf"},  // 報告書.pdf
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

// A strict decoding can succeed in the wrong encoding; the pick is right only
// because the right one scores higher. Shows the table is not won by luck.
TEST(LegacyEncoding, WrongEncodingsThatDecodeScoreLower) {
  int rivals = 0;
  for (const RealName& n : kRealNames) {
    SCOPED_TRACE(n.utf8);
    const int right = LegacyEncoding::Plausibility(n.utf8);
    for (Encoding e : {Encoding::CP932, Encoding::EucJp, Encoding::CP1252}) {
      std::string other;
      if (e == n.encoding || !LegacyEncoding::Decode(n.bytes, e, other)) continue;
      ++rivals;
      EXPECT_LT(LegacyEncoding::Plausibility(other), right) << LegacyEncoding::Name(e);
    }
  }
  EXPECT_GT(rivals, 10);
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
  EXPECT_EQ(LegacyEncoding::ParseChoice("latin1"), std::nullopt);
  EXPECT_EQ(LegacyEncoding::ParseChoice(""), std::nullopt);
}

}  // namespace
