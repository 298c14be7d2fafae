#include "sidebar/RuleDescriptions.h"

#include <array>

#include "l10n/Localized.h"

namespace RuleDescriptions {

namespace {

// Written in the same manner as the Japanese: one short sentence or two, or
// three short lines for the width conversions.
constexpr std::array<const char*, 20> kEnglish = {
    "Removes control characters.",
    "Removes blanks at the beginning, at the end and before the extension\u2019s dot.",
    "Removes combining characters that cannot be composed (such as IVS variation selectors).",
    "Removes blanks of zero width.",
    "Removes emoji modifiers that set the skin tone.",
    "Removes the regional indicator symbols of flag emoji.",
    "Resolves undesirable CJK characters (CJK Radicals Supplement / Kangxi Radicals / vertical "
    "forms).",
    "Converts CJK compatibility ideographs to unified ideographs.",
    "Repairs garbled Shift-JIS row 13 external characters found in files made on Windows.",
    "Replaces characters that Windows does not allow in names with underscores.",
    "Replaces characters of the Private Use Area (PUA), used for example by Windows "
    "user-defined characters, with underscores.",
    "Replaces number symbols (circled, parenthesized, Roman numerals, etc.) with ordinary "
    "digits, with underscores around them.",
    // Three lines, joined by the platform's line break.
    "Letters and digits: full-width \u2192 ASCII\nUnderscore: full-width \u2192 ASCII\nKana: "
    "half-width \u2192 full-width",
    "Makes extensions lower case. Also turns jpeg into jpg.",
    "Replaces blanks with underscores.",
    "Removes blanks and hyphens right before the extension.",
    "Applies the Unicode normalization NFKC.",
    "Replaces characters outside the Unicode BMP (U+10000 and above) with underscores.",
    "Replaces characters that Shift-JIS cannot hold with underscores.",
    "Replaces non-ASCII characters with underscores.",
};

}  // namespace

QString ForRow(int row, std::string_view lang) {
  static const std::array<const char*, 20> texts = {
      "制御文字を削除します。",
      "先頭、末尾、拡張子のドット前の空白文字を削除します。",
      "合成できない結合文字（IVSの異体字タグなど）を削除します。",
      "幅がゼロの空白文字を削除します。",
      "肌色を指定する絵文字モディファイアを削除します。",
      "国旗絵文字の地域指定文字を削除します。",
      "望ましくないCJK文字（CJK部首補助／康煕部首／縦組用約物）を解決します。",
      "互換漢字を統合漢字に変換します。",
      "Windowsで作られたファイルに見られるShift-JISの13区外字化けを直します。",
      "Windowsで名称に使用できない文字をアンダースコアに置換します。",
      "Windowsのユーザー定義外字などに使用されるPUA領域の文字をアンダースコアに置換します。",
      "数字記号（丸数字／括弧数字／ローマ数字など）を普通の数字に置換します。"
      "前後にアンダースコアも付けます。",
      // Three lines, joined by the platform's line break.
      "英数字：全角→欧字\nアンダースコア：全角→欧字\n仮名 半角→全角",
      "拡張子を小文字にします。ついでに jpeg を jpg にします。",
      "空白文字をアンダースコアに置換します。",
      "拡張子直前の空白文字とハイフン類を削除します。",
      "Unicode正規化のNFKCを適用します。",
      "UnicodeのBMP領域外（U+10000以降）をアンダースコアに置換します。",
      "非シフトJIS文字をアンダースコアに置換します。",
      "非ASCII文字をアンダースコアに置換します。",
  };
  if (row < 0 || row >= static_cast<int>(texts.size())) return {};
  const bool japanese = LocalizedMenu::kLang(lang) == "ja";
  return QString::fromUtf8((japanese ? texts : kEnglish)[static_cast<size_t>(row)]);
}

}  // namespace RuleDescriptions
