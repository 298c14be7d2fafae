#include "sidebar/RuleDescriptions.h"

#include "engine/RuleCatalogue.h"
#include "l10n/Localized.h"

namespace RuleDescriptions {

namespace {

struct Description {
  std::string_view key;  // the rule's description key
  const char* english;
  const char* japanese;
};

// In row order. The English is written in the same manner as the Japanese:
// one short sentence or two, or three short lines for the width conversions.
constexpr Description kDescriptions[] = {
    {"ck1.description", "Removes control characters.", "制御文字を削除します。"},
    {"ck2.description",
     "Removes blanks at the beginning, at the end and before the extension\u2019s dot.",
     "先頭、末尾、拡張子のドット前の空白文字を削除します。"},
    {"ck3.description",
     "Removes combining characters that cannot be composed (such as IVS variation selectors).",
     "合成できない結合文字（IVSの異体字タグなど）を削除します。"},
    {"ck4.description", "Removes blanks of zero width.", "幅がゼロの空白文字を削除します。"},
    {"ck5.description", "Removes emoji modifiers that set the skin tone.",
     "肌色を指定する絵文字モディファイアを削除します。"},
    {"ck6.description", "Removes the regional indicator symbols of flag emoji.",
     "国旗絵文字の地域指定文字を削除します。"},
    {"ck13.description",
     "Resolves undesirable CJK characters (CJK Radicals Supplement / Kangxi Radicals / vertical "
     "forms).",
     "望ましくないCJK文字（CJK部首補助／康煕部首／縦組用約物）を解決します。"},
    {"ck11.description", "Converts CJK compatibility ideographs to unified ideographs.",
     "互換漢字を統合漢字に変換します。"},
    {"ck7.description",
     "Repairs garbled Shift-JIS row 13 external characters found in files made on Windows.",
     "Windowsで作られたファイルに見られるShift-JISの13区外字化けを直します。"},
    {"ck8.description",
     "Replaces characters that Windows does not allow in names with underscores.",
     "Windowsで名称に使用できない文字をアンダースコアに置換します。"},
    {"ck9.description",
     "Replaces characters of the Private Use Area (PUA), used for example by Windows "
     "user-defined characters, with underscores.",
     "Windowsのユーザー定義外字などに使用されるPUA領域の文字をアンダースコアに置換します。"},
    {"ck14.description",
     "Replaces number symbols (circled, parenthesized, Roman numerals, etc.) with ordinary "
     "digits, with underscores around them.",
     "数字記号（丸数字／括弧数字／ローマ数字など）を普通の数字に置換します。"
     "前後にアンダースコアも付けます。"},
    // Three lines, joined by the platform's line break.
    {"ck16.description",
     "Letters and digits: full-width \u2192 ASCII\nUnderscore: full-width \u2192 ASCII\nKana: "
     "half-width \u2192 full-width",
     "英数字：全角→欧字\nアンダースコア：全角→欧字\n仮名 半角→全角"},
    {"ck12.description", "Makes extensions lower case. Also turns jpeg into jpg.",
     "拡張子を小文字にします。ついでに jpeg を jpg にします。"},
    {"ck19.description", "Replaces blanks with underscores.",
     "空白文字をアンダースコアに置換します。"},
    {"ck20.description", "Removes blanks and hyphens right before the extension.",
     "拡張子直前の空白文字とハイフン類を削除します。"},
    {"ck10.description", "Applies the Unicode normalization NFKC.",
     "Unicode正規化のNFKCを適用します。"},
    {"ck15.description",
     "Replaces characters outside the Unicode BMP (U+10000 and above) with underscores.",
     "UnicodeのBMP領域外（U+10000以降）をアンダースコアに置換します。"},
    {"ck17.description", "Replaces characters that Shift-JIS cannot hold with underscores.",
     "非シフトJIS文字をアンダースコアに置換します。"},
    {"ck18.description", "Replaces non-ASCII characters with underscores.",
     "非ASCII文字をアンダースコアに置換します。"},
};

}  // namespace

QString For(std::string_view key, std::string_view lang) {
  for (const Description& d : kDescriptions) {
    if (d.key != key) continue;
    const bool japanese = LocalizedMenu::kLang(lang) == "ja";
    return QString::fromUtf8(japanese ? d.japanese : d.english);
  }
  return {};
}

QString ForRow(int row, std::string_view lang) {
  if (row < 0 || row >= static_cast<int>(RuleCatalogue::kRuleCount)) return {};
  return For(RuleCatalogue::Rules()[static_cast<std::size_t>(row)].descriptionKey, lang);
}

}  // namespace RuleDescriptions
